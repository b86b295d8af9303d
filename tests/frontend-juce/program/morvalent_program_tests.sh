#!/usr/bin/env bash
# The program under X: two starts side by side, each window found by its title,
# a clean shut-down on interrupt and on terminate, and the audio output start-up stores.
#
#   morvalent_program_tests.sh PROGRAM SOURCE_ROOT
#
# Uses $DISPLAY when set, else starts the rig's X server; skips (77) without one.
set -uo pipefail

program="$1"
root="$2"
start="$root/tests/start_program.sh"

if ! command -v xdotool >/dev/null 2>&1; then
    echo "SKIPPED: no xdotool (package xdotool): the program tests need it" >&2
    exit 77
fi
if [ -z "${DISPLAY:-}" ]; then
    if ! command -v Xvfb >/dev/null 2>&1; then
        echo "SKIPPED: no DISPLAY and no Xvfb (package xvfb): the program tests need an X server" >&2
        exit 77
    fi
    source "$root/tests/rig.sh"
    trap rig_down EXIT
    rig_up x11 || exit 1
fi

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

work="$(mktemp -d)"
cleanup_work() { rm -rf "$work"; }
trap 'cleanup_work; declare -F rig_down >/dev/null && rig_down' EXIT

# wait_for_title PID TITLE: the window of the process with exactly that title, within 30 s.
# --all: without it xdotool takes any window named Morvalent, another test's too, and
# the interrupt would reach a program that has not set up its handler yet.
wait_for_title() {
    local pid=$1 title=$2 window name end=$((SECONDS + 30))
    while ((SECONDS < end)); do
        for window in $(xdotool search --all --pid "$pid" --name Morvalent 2>/dev/null); do
            name="$(xdotool getwindowname "$window" 2>/dev/null)"
            [ "$name" = "$title" ] && return 0
        done
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# threads PID: what each thread of the process (and of its children) is waiting in.
threads() {
    local task
    for task in /proc/"$1"/task/* $(pgrep -P "$1" | sed 's|^|/proc/|; s|$|/task/*|'); do
        [ -r "$task/comm" ] || continue
        echo "  $(cat "$task/comm" 2>/dev/null) waits in $(cat "$task/wchan" 2>/dev/null)" >&2
    done
}

# stop PID LOG [SIGNAL]: interrupts (or terminates) the program and expects a clean
# exit within 60 s (a loaded machine shuts the audio device down slowly).
stop() {
    local pid=$1 log=$2 signal=${3:-INT} end=$((SECONDS + 60)) rc
    kill -"$signal" "$pid" 2>/dev/null
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < end)); do sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the program did not end after SIG$signal ($log)"
        threads "$pid"
        grep -E '^(SigQ|SigPnd|ShdPnd|SigBlk|SigIgn|SigCgt)' /proc/"$pid"/status >&2
        if command -v gdb >/dev/null 2>&1; then
            timeout 60 gdb -batch -p "$pid" -ex "thread apply all bt 30" 2>/dev/null | grep -E '^(Thread|#)' >&2
        fi
        kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid"
    rc=$?
    if [ "$rc" -ne 0 ]; then
        fail "the program ended with $rc"
        tail -40 "$log" >&2
    fi
}

settings() { echo "$1/.local/share/Morvalent/Morvalent16.settings.xml"; }

# ---- a new untitled document, and a document named by its absolute path, side by side
untitled="$work/untitled" titled="$work/titled"
mkdir -p "$untitled" "$titled"
cp "$root/tests/app/runner/documents/tone.morvalent" "$titled/my song.morvalent"

"$start" "$untitled" "$program" >"$work/untitled.log" 2>&1 &
first=$!
"$start" "$titled" "$program" "$titled/my song.morvalent" >"$work/titled.log" 2>&1 &
second=$!

wait_for_title "$first" "Morvalent" || fail "no window titled 'Morvalent' for a start without a document"
wait_for_title "$second" "my song - Morvalent" || fail "no window titled 'my song - Morvalent' for a start with a document"
kill -0 "$first" 2>/dev/null && kill -0 "$second" 2>/dev/null || fail "two starts did not run side by side"
stop "$first" "$work/untitled.log"
stop "$second" "$work/titled.log" TERM

grep -q 'AudioOutDevice="JUCE:default"' "$(settings "$untitled")" ||
    fail "an empty stored audio output did not become JUCE:default"

# ---- a device id only the other program offers falls back to this one's default
sed -i 's/AudioOutDevice="[^"]*"/AudioOutDevice="PipeWire:default"/' "$(settings "$untitled")"
"$start" "$untitled" "$program" "relative/missing.morvalent" >"$work/again.log" 2>&1 &
again=$!
wait_for_title "$again" "Morvalent" || fail "a relative path did not give a new untitled document"
stop "$again" "$work/again.log"
grep -q 'AudioOutDevice="JUCE:default"' "$(settings "$untitled")" ||
    fail "a device no driver offers was kept: $(grep -o 'AudioOutDevice="[^"]*"' "$(settings "$untitled")")"

if [ "$failures" -ne 0 ]; then
    echo "$failures program check(s) failed" >&2
    exit 1
fi
echo "program checks passed"
