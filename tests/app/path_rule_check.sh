#!/usr/bin/env bash
# Paths and wide text meet only through UTF-8, in foundation/PathText.h (widePath, pathText):
# the standard library's wide conversions use the "C" locale and throw for any character
# beyond ASCII. Fails on the spellings of those conversions, and of hand-made ones beside
# the helpers, in every folder of the program.
#   path_rule_check.sh SOURCE_TREE
set -u
tree="$1"
cd "$tree" || exit 1
# Every folder of the program: each top-level folder with a CMakeLists.txt, less the tests,
# the benchmarks and the build's own helpers.
folders=()
for list in */CMakeLists.txt; do
    folder="${list%/CMakeLists.txt}"
    case "$folder" in tests | bench | cmake | scripts | build*) continue ;; esac
    folders+=("$folder")
done
if [ ${#folders[@]} -lt 15 ]; then
    echo "found only ${#folders[@]} program folders in $tree: ${folders[*]}"
    exit 1
fi
wide='\.(generic_)?wstring\(\)|(fs|filesystem)::path(\(|\{) *(L"|std::wstring)|/ *L"'
handmade='(fs|filesystem)::(path|u8path)(\(|\{) *(std::)?WStringToUtf8\(|Utf8ToWstring\([^;]*\.(generic_)?(u8)?string\(\) *\)'
found=$(grep -rnE "$wide|$handmade" --include='*.cpp' --include='*.h' "${folders[@]}" | grep -v '^foundation/PathText\.')
if [ -n "$found" ]; then
    echo "paths and wide text converted outside foundation/PathText.h:"
    echo "$found"
    exit 1
fi
echo "1 passed, 0 failed (${#folders[@]} folders)"
