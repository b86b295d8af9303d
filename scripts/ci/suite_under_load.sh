#!/usr/bin/env bash
# Runs the built sanitizer suite again and again while the machine is loaded, to find the
# tests that fail only when they do not have the machine to themselves.
#
#   bash scripts/ci/suite_under_load.sh [RUNS] [LOAD]
#
# RUNS (default 10) runs of `ctest` over build/test, each with the rig's real parts, while
# `stress-ng --cpu LOAD` (default: the number of cores minus two) keeps the cores busy. Every
# failing test of every run is named; the status is 1 when any run failed. Build the tree
# first (bash scripts/test.sh builds it); stress-ng comes from Debian's package of that name.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../setup.sh"

runs="${1:-10}"
load="${2:-$(($(nproc) > 3 ? $(nproc) - 2 : 1))}"
build="$MORVALENT_SANITIZED_BUILD"
if [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "no built suite in $build: run bash scripts/test.sh first" >&2
    exit 2
fi
command -v stress-ng >/dev/null || { echo "no stress-ng (package stress-ng)" >&2; exit 2; }

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$MORVALENT_ROOT/tests/lsan.supp"

stress-ng --cpu "$load" --quiet &
stress=$!
trap 'kill $stress 2>/dev/null; wait $stress 2>/dev/null' EXIT

failed=0
for ((run = 1; run <= runs; run++)); do
    log="$build/test-results/under-load-$run.log"
    mkdir -p "$(dirname "$log")"
    start=$SECONDS
    (
        source "$MORVALENT_ROOT/tests/rig.sh"
        trap rig_down EXIT
        rig_up audio x11 wayland
        ctest --test-dir "$build" -j "$(nproc)" --output-on-failure
    ) >"$log" 2>&1
    status=$?
    if [ "$status" -eq 0 ]; then
        echo "run $run: passed in $((SECONDS - start)) s (load: stress-ng --cpu $load)"
    else
        failed=1
        echo "run $run: FAILED in $((SECONDS - start)) s; failing tests (log: $log):"
        sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^\s+[0-9]+ - ' || tail -20 "$log"
    fi
done
exit "$failed"
