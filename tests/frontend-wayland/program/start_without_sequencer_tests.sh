#!/usr/bin/env bash
# The Wayland program started again and again with a document, as a new user would, on a
# machine without an ALSA sequencer: the rig's Weston (desktop shell) and PipeWire, a fresh
# home. Every start paints its window and shows the message box of the MIDI failure, and
# SIGTERM ends it with status 0; a start that ends by itself (a crash) fails.
#
#   start_without_sequencer_tests.sh PROGRAM SOURCE_ROOT [STARTS]
#
# STARTS is 3 unless given. On a failure the screenshot is kept beside the test's output.
set -uo pipefail

program="$1"
root="$2"
starts="${3:-3}"
start="$root/tests/start_program.sh"
pixels="$root/tests/support/screenshot.py"

if [ -e /dev/snd/seq ]; then
    echo "SKIPPED: this machine has an ALSA sequencer; the test is about one without" >&2
    exit 77
fi
for tool in weston weston-screenshooter wayland-info pipewire wireplumber; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: no $tool" >&2
        exit 77
    fi
done

work="$(mktemp -d)"
pid=""
finish() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
    declare -F rig_down >/dev/null && rig_down
}
trap finish EXIT
source "$root/tests/frontend-juce/program/program_helpers.sh"
source "$root/tests/rig.sh"
# A compositor of the test's own: no other test's window shares its screen.
rig_up audio wayland || exit 1
[ -n "${WAYLAND_DISPLAY:-}" ] || { echo "SKIPPED: the rig has no compositor" >&2; exit 77; }

home="$work/home"
mkdir -p "$home"
cp "$root/tests/fixtures/one_khz_tone.morvalent" "$home/tone.morvalent"

# shot NAME: the compositor's output as $work/NAME.png.
shot() {
    local folder="$work/shot"
    rm -rf "$folder" "$work/$1.png" "$work/$1.png.rgb" && mkdir -p "$folder"
    (cd "$folder" && weston-screenshooter >/dev/null 2>&1) || return 1
    mv "$folder"/*.png "$work/$1.png"
}
count() { python3 "$pixels" count "$work/$1.png" 0 0 1280 800 "${@:2}"; }
keep() {
    cp "$work/$1.png" "${TMPDIR:-/tmp}/morvalent_wayland_$1.png" 2>/dev/null &&
        echo "the screen is in ${TMPDIR:-/tmp}/morvalent_wayland_$1.png" >&2
}
# Wherever the shell placed them: the window's menu strip and the tone document's module
# boxes, and the message box's face (a box is 420 by 114 with its text and one button).
painted() { [ "$(count "$1" 118 121 127 2)" -ge 15000 ] && [ "$(count "$1" 236 236 236 6)" -ge 200 ]; }
boxed() { [ "$(count "$1" 111 114 121 2)" -ge 25000 ]; }

for ((run = 1; run <= starts; run++)); do
    log="$work/start$run.log"
    "$start" "$home" "$program" "$home/tone.morvalent" >"$log" 2>&1 &
    pid=$!
    # The deadline is the program's: reading a screenshot can take seconds on a loaded
    # machine, so only a screenshot taken after 90 s fails the start.
    end=$((SECONDS + 90))
    while :; do
        taken=$SECONDS
        shot "start$run" && boxed "start$run" && painted "start$run" && break
        if ! kill -0 "$pid" 2>/dev/null; then
            fail "start $run: the program ended by itself"
            break
        fi
        if ((taken >= end)); then
            fail "start $run: no painted window with the MIDI failure's box within 90 s"
            keep "start$run"
            stacks "$pid"
            break
        fi
        sleep 0.3
    done
    stop "$pid" "$log" TERM
    pid=""
    grep -q "snd/seq" "$log" || fail "start $run: the sequencer was opened, or its failure not reported: $(tail -3 "$log")"
    if [ "$failures" -ne 0 ]; then
        tail -30 "$log" >&2
        echo "$failures check(s) failed in start $run of $starts" >&2
        exit 1
    fi
done
echo "$starts starts passed"
