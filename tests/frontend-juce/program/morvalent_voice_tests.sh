#!/usr/bin/env bash
# The voice built by hand in a container (tests/fixtures/voice_in_container.morvalent),
# played by the program into a null sink of the test's own: 1e30 typed into the gate
# oscillator's Pitch in the properties panel, then 0, and the tone recorded from the
# sink is back at its level within a second. The saved document keeps the typed text.
#
#   morvalent_voice_tests.sh PROGRAM SOURCE_ROOT SCREEN_PIXELS
#
# Starts a rig of its own (sound server and X server: no other test's windows or sound
# get in); skips (77) where the rig has neither or xdotool is missing.
set -uo pipefail

program="$1"
root="$2"
pixels="$3"
start="$root/tests/start_program.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"; declare -F rig_down >/dev/null && rig_down' EXIT

source "$root/tests/frontend-juce/program/program_helpers.sh"
for needed in xdotool pw-record python3; do
    if ! command -v "$needed" >/dev/null 2>&1; then
        echo "SKIPPED: no $needed: the voice test types into the program and records its sound" >&2
        exit 77
    fi
done
source "$root/tests/rig.sh"
rig_up audio x11 || exit 1
if [ -z "${MORVALENT_RIG_SINK:-}" ] || [ -z "${DISPLAY:-}" ]; then
    echo "SKIPPED: the rig has no sound server or no X server here" >&2
    exit 77
fi

# The fixture, opening on the container's structure view with the gate oscillator at its centre.
home="$work/home"
mkdir -p "$home"
document="$home/voice_in_container.morvalent"
sed -e 's/SelectedViewType="128"/SelectedViewType="256"/' \
    -e '0,/<StructLocationCenter x="3984" y="3984"\/>/s//<StructLocationCenter x="3774" y="4266"\/>/' \
    "$root/tests/fixtures/voice_in_container.morvalent" >"$document"

# record SECONDS FILE: what the sink plays for that long, as 32-bit float stereo at 48 kHz.
record() {
    timeout "$1" pw-record --target "$MORVALENT_RIG_SINK" -P '{ stream.capture.sink=true }' --rate 48000 \
        --channels 2 --format f32 "$2" >/dev/null 2>&1
}
# level FILE FROM TO: the rms of the first channel between two times (seconds); 0 when too short.
# Eleven periods of the voice's gate (13.75 Hz) are 0.8 s: windows of that length read the same
# level wherever they start.
level() {
    python3 - "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
at, samples = 12, b''
while at + 8 <= len(data):
    size = struct.unpack_from('<I', data, at + 4)[0]
    if data[at:at + 4] == b'data':
        samples = data[at + 8:]
        break
    at += 8 + size
first, last = int(float(sys.argv[2]) * 48000), int(float(sys.argv[3]) * 48000)
if len(samples) < 8 * last:
    print(0)
else:
    left = [struct.unpack_from('<f', samples, 8 * i)[0] for i in range(first, last)]
    print('%.5f' % ((sum(x * x for x in left) / len(left)) ** 0.5))
PY
}
# near A B PERCENT: A within PERCENT % of B.
near() { python3 -c "import sys; a, b, p = map(float, sys.argv[1:]); sys.exit(0 if abs(a - b) <= p / 100 * b else 1)" "$@"; }
above() { python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > float(sys.argv[2]) else 1)" "$@"; }

# The program plays through ALSA's PipeWire plug-in, which is unloaded before the program ends: what it
# leaves behind is known by libasound's frames below it, which only the full unwinder finds.
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}fast_unwind_on_malloc=0" \
    "$start" "$home" "$program" "$document" >"$work/program.log" 2>&1 &
pid=$!
if ! wait_for_title "$pid" "voice_in_container - Morvalent"; then
    fail "no window titled 'voice_in_container - Morvalent'"
    stop "$pid" "$work/program.log"
    exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$window_found")"
wx=$X wy=$Y wh=$HEIGHT

# ---- the voices on their own: the level of the tone once the engine plays
playing() {
    record 2 "$work/before.wav"
    before=$(level "$work/before.wav" 0.9 1.7)
    above "$before" 0.1
}
if ! until_true 90 playing; then
    fail "the document plays no tone into the sink (level $before)"
    stop "$pid" "$work/program.log"
    exit 1
fi

# ---- the gate oscillator selected: a click at the centre of the container's view
if ! until_true 30 find_strip; then
    fail "no breadcrumb strip (sRGB 224 or 56) below the tab bar"
    stop "$pid" "$work/program.log"
    exit 1
fi
view_h=$((wy + wh - (strip_top - 26) - 26 - 52 - 12))
centre_x=$((wx + 270 + 364)) centre_y=$((strip_top + 52 + (view_h + 1) / 2))
# The panel's text fields are the runs 14 to 18 high of a colour other than its background, down a
# column through them; the first is the module's title, the second the first pin's: Pitch.
pitch_y=""
find_pitch_field() {
    local y points=() line run=0 colour="" background="" fields=0
    for ((y = wy + 30; y < wy + 300; y++)); do points+=($((wx + 1240)) "$y"); done
    background=$("$pixels" at $((wx + 1240)) $((wy + 30)))
    y=$((wy + 30))
    while read -r line; do
        if [ "$line" = "$colour" ]; then
            run=$((run + 1))
        else
            if [ "$colour" != "$background" ] && ((run >= 14 && run <= 18)); then
                fields=$((fields + 1))
                if ((fields == 2)); then
                    pitch_y=$((y - run / 2))
                    return 0
                fi
            fi
            colour=$line run=1
        fi
        y=$((y + 1))
    done < <("$pixels" at "${points[@]}")
    return 1
}
select_oscillator() {
    xdotool mousemove "$centre_x" "$centre_y" click 1
    until_true 5 find_pitch_field
}
until_true 60 select_oscillator || fail "a click on the gate oscillator showed no Pitch field in the properties panel"

# type TEXT: into the Pitch field, committed with Return.
type_pitch() {
    xdotool mousemove $((wx + 1188)) "$pitch_y" click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 40 "$1"
    xdotool key Return
}

# ---- 1e30, then 0. The tone heard from 0.2 s to 1 s after the 0 must be the tone of before. A
# sound server starved by a loaded machine drops cycles from the recording: the story is told
# again, three times at most.
story() {
    type_pitch 1e30
    sleep 1.5
    record 2 "$work/extreme.wav"
    during=$(level "$work/extreme.wav" 0.5 1.3)
    type_pitch 0
    record 2 "$work/after.wav"
    after=$(level "$work/after.wav" 0.2 1.0)
    above "$during" "$(python3 -c "print($before / 2)")" && near "$after" "$before" 2
}
told=0
for attempt in 1 2 3; do
    if story; then
        told=1
        break
    fi
    echo "attempt $attempt: level $before before, $during at 1e30, $after a second after 0" >&2
    sleep 2
done
((told)) || fail "the tone did not come back: level $before before, $during at 1e30, $after within a second of 0"

# ---- the text as typed stays in the document
type_pitch 1e30
saved_as_typed() {
    grep -q '<plug default="1000000000000000019884624838656"/>' "$document" && return 0
    xdotool mousemove "$centre_x" "$centre_y" click 1 key ctrl+s
    return 1
}
until_true 30 saved_as_typed || fail "the saved document does not keep the typed 1e30 in the Pitch: $(grep -o '<plug default="[^"]*"/>' "$document" | head -1)"

if [ "$failures" -ne 0 ]; then
    "$pixels" png "$work/screen.png" && cp "$work/screen.png" "${TMPDIR:-/tmp}/morvalent_voice_failure.png" &&
        echo "the screen is in ${TMPDIR:-/tmp}/morvalent_voice_failure.png" >&2
fi
stop "$pid" "$work/program.log"

if [ "$failures" -ne 0 ]; then
    echo "$failures voice check(s) failed" >&2
    exit 1
fi
echo "voice checks passed"
