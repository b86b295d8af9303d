#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer) in the test command's tree, build/test (after the test
# command they are already built), then runs each on its corpus.
#
#   scripts/fuzz.sh [seconds] [targets...]
#
# seconds: time per target (default 600). targets: names such as fuzz_conversions
# (default: all). Up to FUZZ_JOBS targets run at once (default: the number of cores).
# Runs of five minutes or more build the targets they run at -O1 in build/fuzz, where an
# input runs about twice as fast; shorter ones (CI's) take them from the test tree.
# FUZZ_TREE=test or FUZZ_TREE=fuzz chooses the tree instead.
# New inputs go to <tree>/corpus/<target>; the seeds in tests/fuzz/corpus stay as
# they are. A crash, a leak, an input slower than 5 s or more than 2 GiB fails the run;
# the reproducer is left in <tree>/findings/<target>/ and its log beside it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
morvalent_phase install morvalent_install_packages

seconds="${1:-600}"
shift || true
jobs="${FUZZ_JOBS:-$(nproc)}"

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for source in "$MORVALENT_ROOT"/tests/fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

tree="${FUZZ_TREE:-}"
if [ -z "$tree" ]; then
    tree=test
    [ "$seconds" -ge 300 ] && tree=fuzz
fi
case "$tree" in
test)
    build="$MORVALENT_SANITIZED_BUILD"
    morvalent_phase "build: fuzz targets" morvalent_configure_sanitized
    morvalent_phase "build: fuzz targets" cmake --build "$build" -j "$(nproc)" --target fuzz_targets
    ;;
fuzz)
    build="$MORVALENT_FUZZ_BUILD"
    morvalent_phase "build: fuzz targets" morvalent_configure_fuzz
    morvalent_phase "build: fuzz targets" cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
    ;;
*)
    echo "FUZZ_TREE is test or fuzz, not '$tree'" >&2
    exit 2
    ;;
esac

# A freed block waits in the quarantine until 32 MB more are freed (256 MB by default): a DSP
# patch frees megabytes of buffers an input, and with the default each input worked in fresh
# pages, which made its runs about three times as slow.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=32"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The font libraries keep process-wide caches until exit; the same suppressions as the tests.
export LSAN_OPTIONS="suppressions=$MORVALENT_ROOT/tests/lsan.supp"

run_one() {
    local target="$1" work="$build/corpus/$1" seeds="$MORVALENT_ROOT/tests/fuzz/corpus/$1"
    local findings="$build/findings/$1" status=0 flags=()
    # A target's own libFuzzer flags, one a line, in tests/fuzz/<target>.flags ('#' starts a comment).
    if [ -f "$MORVALENT_ROOT/tests/fuzz/$1.flags" ]; then
        read -r -a flags <<<"$(sed 's/#.*//' "$MORVALENT_ROOT/tests/fuzz/$1.flags" | tr '\n' ' ')"
    fi
    mkdir -p "$work" "$findings"
    rm -f "$findings/status"
    [ -d "$seeds" ] || seeds=""
    # Each target works in a folder of its own: readers of files write next to where they run.
    (cd "$findings" && "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
        -malloc_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "${flags[@]}" "$work" $seeds) \
        >"$findings/log.txt" 2>&1 || status=$?
    echo "$status" >"$findings/status"
}

for target in "${targets[@]}"; do
    if [ ! -x "$build/tests/fuzz/$target" ]; then
        echo "no such fuzz target: $target" >&2
        exit 1
    fi
done

fuzz_start=$SECONDS
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_one "$target" &
    running=$((running + 1))
done
wait
[ -n "${MORVALENT_PHASES:-}" ] && printf 'fuzz\t%s\n' "$((SECONDS - fuzz_start))" >>"$MORVALENT_PHASES"

failed=()
for target in "${targets[@]}"; do
    log="$build/findings/$target/log.txt"
    if [ "$(cat "$build/findings/$target/status" 2>/dev/null || echo 1)" = 0 ]; then
        status=passed
    else
        status=FAILED
        failed+=("$target")
    fi
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo '?')"
    cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo '?')"
    echo "$target: $status, $runs executions, coverage $cov"
    if [ "$status" = FAILED ]; then
        grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 | sed 's/^/    /'
    fi
done

echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]} (logs and inputs in $build/findings)" >&2
    exit 1
fi
