#!/usr/bin/env bash
# CI's last step: the README's run command, as a newcomer types it, on this tree.
# Under the test rig's X server and sound server, with a home of its own (HOME,
# XDG_DATA_HOME and the password database's home through nss_wrapper), it runs
# `bash scripts/run.sh DOCUMENT` on a container holding an Oscillator at 440 Hz
# into "Sound Out", then checks: the window "<title> - Morvalent" with the
# structure view, the tone back from the sound server, F5 stopping and starting
# it, File > "Export VORN Plugin..." writing the bundle into that home, and
# File > Exit quitting at once with status 0.
#
#   bash scripts/ci/readme_run.sh
#
# Without the rig's sound server (a developer machine) the sound checks are
# skipped with a loud message; CI has it, and a sound server that does not
# start fails the run.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"

source tests/rig.sh
source scripts/ci/newcomer.sh
use_machine_ccache
source tests/frontend-juce/program/program_helpers.sh
work="$(mktemp -d "${TMPDIR:-/tmp}/morvalent-readme.XXXXXX")"
pids=()

# end PID: TERM, then KILL after 5 s.
end() {
    local pid=$1 n=0
    kill "$pid" 2>/dev/null || return 0
    while rig_alive "$pid" && ((n++ < 50)); do sleep 0.1; done
    if rig_alive "$pid"; then kill -KILL "$pid" 2>/dev/null; fi
    wait "$pid" 2>/dev/null
}
finish() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do end "${pids[i]}"; done
    rig_down
    rm -rf "$work"
}
trap finish EXIT

rig_up audio x11 || { echo "readme run: the test rig did not start" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
    echo "readme run: no X server (packages xvfb, x11-utils): the program cannot be shown" >&2
    exit 1
fi
sound=1
if [ -z "${MORVALENT_RIG_SINK:-}" ]; then
    sound=0
    echo "=====================================================================" >&2
    echo "readme run: NO SOUND SERVER (pipewire, wireplumber): THE SOUND CHECKS ARE SKIPPED" >&2
    echo "=====================================================================" >&2
fi

home="$work/home"
mkdir -p "$home"
cp tests/frontend-juce/program/tone_out.morvalent "$home/tone_out.morvalent"
log="$work/run.log"

# ---- the README's command: installs what is missing, builds, starts the program
echo "readme run: bash scripts/run.sh $home/tone_out.morvalent (the build's output is in $log)"
tests/start_program.sh "$home" bash scripts/run.sh "$home/tone_out.morvalent" >"$log" 2>&1 &
pid=$!
pids+=("$pid")

# The command ends in the program itself (each step execs the next): wait for the build.
program="$root/build/release/Morvalent"
wait_for_program "$pid" "$program" "$log" 2400 || exit 1

if ! wait_for_title "$pid" "tone_out - Morvalent"; then
    echo "readme run: no window titled 'tone_out - Morvalent'" >&2
    tail -40 "$log" >&2
    exit 1
fi
window=$window_found
eval "$(xdotool getwindowgeometry --shell "$window")"
wx=$X wy=$Y

# ---- the structure view: canvas grey with its grid lines, and the design's module boxes
pixels="$work/screen_pixels"
g++ -O1 -o "$pixels" tests/frontend-juce/program/screen_pixels.cpp $(pkg-config --cflags --libs x11 libpng) ||
    fail "the screen reader did not build"
# The screen at the first failure is kept for a person to look at.
shot="${TMPDIR:-/tmp}/morvalent_readme_failure.png"
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
    if ((failures == 1)) && "$pixels" png "$shot" 2>/dev/null; then echo "readme run: the screen is in $shot" >&2; fi
}
# until_true SECONDS CMD...: retries CMD every 0.2 s.
until_true() {
    local end_at=$((SECONDS + $1)); shift
    until "$@"; do
        ((SECONDS < end_at)) || return 1
        sleep 0.2
    done
}
# The centre column between the two 270-wide side panels, below the bars at its top.
canvas() { [ "$("$pixels" count $((wx + 300)) $((wy + 150)) 660 500 172 172 172 176 176 176)" -ge 250000 ]; }
boxes() { [ "$("$pixels" other $((wx + 300)) $((wy + 150)) 660 500 172 172 172 176 176 176)" -ge 200 ]; }
until_true 20 canvas || fail "the centre does not show the structure view's canvas (sRGB 172, grid 176)"
until_true 20 boxes || fail "the structure view shows no module box"

# ---- the tone from the sound server
# record SECONDS FILE: the null sink's monitor.
record() {
    pw-record --target "$MORVALENT_RIG_SINK" -P '{ stream.capture.sink=true }' --rate 48000 --channels 2 \
        --format s16 "$2" >"$work/record.log" 2>&1 &
    local recorder=$!
    pids+=("$recorder")
    sleep "$1"
    kill -INT "$recorder" 2>/dev/null
    wait "$recorder" 2>/dev/null
}
# The Oscillator's default sine at 440 Hz, as the engine renders it (rms 0.2823 of full scale).
level=0.2823
tone() {
    record 3.3 "$work/$1.wav"
    echo "readme run: $1, second by second (Hz, rms):"
    python3 scripts/ci/tone_check.py "$work/$1.wav" tone 440 "$level"
}
silent() {
    record 2.3 "$work/$1.wav"
    echo "readme run: $1, second by second (Hz, rms):"
    python3 scripts/ci/tone_check.py "$work/$1.wav" silent
}
if ((sound)); then
    tone playing || fail "no second at 440 Hz +- 1 Hz at rms $level from the sound server"

    # ---- F5 stops the engine, F5 starts it again
    xdotool key --window "$window" F5
    sleep 1
    silent stopped || fail "after F5 the sound server still gets sound"
    xdotool key --window "$window" F5
    sleep 1
    tone restarted || fail "after F5 again the tone did not come back"
fi

# ---- File > "Export VORN Plugin...": the menu bar's first item, its fifth command
# menu_command N: opens the File menu and picks its N-th command with the keys.
menu_command() {
    local i
    xdotool mousemove $((wx + 18)) $((wy + 10)) click 1
    sleep 0.5
    for ((i = 0; i < $1; i++)); do
        xdotool key Down
        sleep 0.1
    done
    xdotool key Return
}
menu_command 5
bundle="$home/Morvalent Projects/Vorn Export/Tone.vorn"
until_true 30 test -f "$bundle/Contents/Resources/dsp.mv.xml" ||
    fail "File > Export VORN Plugin... wrote no bundle in $home/Morvalent Projects/Vorn Export"
# The export writes its files one after another: on a busy machine the first is there well before the last.
for file in Contents/x86_64-linux/Tone.vorn Contents/Resources/plugin.vorn.xml Contents/Resources/parameters.mv.xml; do
    until_true 30 test -s "$bundle/$file" || fail "the exported bundle has no $file"
done
# The export's boxes come one at a time, its report ("Morvalent") just before "Export complete";
# each is answered with Return once it is up.
windows() { xdotool search --all --onlyvisible --pid "$pid" --name '.*' 2>/dev/null | wc -l; }
a_box_up() { [ "$(windows)" -ge 2 ]; }
result_box() { xdotool search --all --onlyvisible --pid "$pid" --name '^Export complete$' >/dev/null 2>&1; }
completed=0
for _ in 1 2 3 4 5 6 7 8; do
    until_true 30 a_box_up || break
    sleep 0.5
    result_box && completed=1
    xdotool key Return
    sleep 0.5
    ((completed)) && break
done
((completed)) || fail "no box 'Export complete'"
until_true 10 eval '[ "$(windows)" -le 1 ]' || fail "the export's boxes do not close with Return"

# ---- File > Exit on the unmodified document: quits at once, status 0
menu_command 6
n=0
while kill -0 "$pid" 2>/dev/null && ((n++ < 100)); do sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
    fail "File > Exit did not quit within 10 s"
    threads "$pid"
else
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
fi
settings="$home/.local/share/Morvalent/Morvalent16.settings.xml"
grep -q 'AudioOutDevice="JUCE:default"' "$settings" 2>/dev/null ||
    fail "the stored audio output is not JUCE:default"

if [ "$failures" -ne 0 ]; then
    tail -40 "$log" >&2
    echo "readme run: $failures check(s) failed" >&2
    exit 1
fi
echo "readme run: passed"
