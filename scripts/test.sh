#!/usr/bin/env bash
# Installs what is needed, builds every test and runs them all: the whole suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the lock-free
# parts again under ThreadSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

morvalent_install_packages
jobs="$(nproc)"

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$MORVALENT_ROOT/tests/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# Real platform parts for the tests that need them, ended on exit.
source "$MORVALENT_ROOT/tests/rig.sh"
trap rig_down EXIT
rig_up audio x11 wayland

build="$MORVALENT_ROOT/build/test"
morvalent_configure "$build" -DCMAKE_BUILD_TYPE=Debug -DMORVALENT_SANITIZE="address;undefined" -DMORVALENT_BENCH=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error

tsan="$MORVALENT_ROOT/build/tsan"
morvalent_configure "$tsan" -DCMAKE_BUILD_TYPE=Debug -DMORVALENT_SANITIZE=thread
cmake --build "$tsan" -j "$jobs" --target lockfree_tests
if [ -n "$(ctest --test-dir "$tsan" -N -L lockfree | grep 'Test *#' || true)" ]; then
    ctest --test-dir "$tsan" -j "$jobs" -L lockfree --output-on-failure
fi
