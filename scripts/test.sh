#!/usr/bin/env bash
# Installs what is needed, builds every test and runs them all: the whole suite
# under AddressSanitizer and UndefinedBehaviorSanitizer (the tree that also holds the
# fuzz targets), then the lock-free parts again under ThreadSanitizer. Every skipped
# test is printed with its reason; one that tests/expected_skips.txt does not name
# fails the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

morvalent_phase install morvalent_install_packages
jobs="$(nproc)"

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$MORVALENT_ROOT/tests/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# Real platform parts for the tests that need them, ended on exit.
source "$MORVALENT_ROOT/tests/rig.sh"
trap rig_down EXIT
rig_up audio x11 wayland

# run_suite <build dir> [ctest options...]: runs the tests with fresh reports, then
# checks the skips; fails when either did.
run_suite() {
    local build="$1" status=0 skips=0; shift
    local results="$build/test-results"
    rm -rf "$results"
    mkdir -p "$results/gtest"
    ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error \
        --output-junit "$results/ctest.xml" "$@" || status=$?
    python3 "$MORVALENT_ROOT/scripts/ci/skips.py" "$results/gtest" "$results/ctest.xml" \
        "$MORVALENT_ROOT/tests/expected_skips.txt" || skips=$?
    [ "$status" -eq 0 ] && [ "$skips" -eq 0 ]
}

morvalent_phase "build: sanitizer suite" morvalent_configure_sanitized
morvalent_phase "build: sanitizer suite" cmake --build "$MORVALENT_SANITIZED_BUILD" -j "$jobs"
morvalent_phase "test: sanitizer suite" run_suite "$MORVALENT_SANITIZED_BUILD"

tsan="$MORVALENT_ROOT/build/tsan"
morvalent_phase "build: ThreadSanitizer" morvalent_configure "$tsan" -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only" \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" -DMORVALENT_SANITIZE=thread -DCMAKE_UNITY_BUILD=ON
morvalent_phase "build: ThreadSanitizer" cmake --build "$tsan" -j "$jobs" --target lockfree_tests
morvalent_phase "test: ThreadSanitizer" run_suite "$tsan" -L lockfree
