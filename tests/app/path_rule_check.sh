#!/usr/bin/env bash
# Paths and wide text meet only through UTF-8 (foundation/PathText.h): the standard
# library's wide conversions use the "C" locale and throw for any character beyond
# ASCII. Fails on the spellings of those conversions in the program's sources.
#   path_rule_check.sh SOURCE_TREE
set -u
tree="$1"
folders=(app cpugfx document editor engine export foundation frontend-juce frontend-wayland modules parameters
    registry resources sdk uikit)
cd "$tree" || exit 1
found=$(grep -rnE '\.(generic_)?wstring\(\)|(fs|filesystem)::path\((L"|std::wstring)|(fs|filesystem)::path\{L"' \
    --include='*.cpp' --include='*.h' "${folders[@]}")
if [ -n "$found" ]; then
    echo "wide text and paths converted without UTF-8:"
    echo "$found"
    exit 1
fi
echo "1 passed, 0 failed"
