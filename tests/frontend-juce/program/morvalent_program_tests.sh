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

work="$(mktemp -d)"
cleanup_work() { rm -rf "$work"; }
trap 'cleanup_work; declare -F rig_down >/dev/null && rig_down' EXIT

source "$root/tests/frontend-juce/program/program_helpers.sh"
program_x_server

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
