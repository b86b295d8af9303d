#!/usr/bin/env bash
# CI: the newcomer's path with the Wayland program. Under the test rig (PipeWire with its
# null sink, a headless compositor) and with a fresh home, runs the README's command
#
#   bash scripts/run.sh --wayland tests/fixtures/one_khz_tone.morvalent
#
# in the background. Once the program is started, within 20 s the sink's monitor must
# carry the document's 1 kHz tone for a whole second and a screenshot must show the
# window; after SIGTERM the program must end with status 0.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
fixture=tests/fixtures/one_khz_tone.morvalent
program="$root/build/release/Morvalent.wayland"

work="$(mktemp -d)"
pid="" recorder=""
finish() {
    [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rig_down
    rm -rf "$work"
}
source "$root/tests/rig.sh"
source "$root/scripts/ci/newcomer.sh"
trap finish EXIT
rig_up audio wayland || exit 1
if [ -z "${MORVALENT_RIG_SINK:-}" ] || [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "FAILED: the rig has no audio or no compositor (see the lines above)" >&2
    exit 1
fi

shoot() { (cd "$1" && weston-screenshooter >/dev/null 2>&1) && ls "$1"/*.png 2>/dev/null | head -n 1; }
mkdir -p "$work/before" "$work/after" "$work/home"
before="$(shoot "$work/before")"

use_machine_ccache
tests/start_program.sh "$work/home" bash scripts/run.sh --wayland "$fixture" </dev/null >"$work/run.log" 2>&1 &
pid=$!

wait_for_program "$pid" "$program" "$work/run.log" 2400 || exit 1
started=$SECONDS
pw-record --target "$MORVALENT_RIG_SINK" -P '{ stream.capture.sink=true }' --rate 48000 --channels 2 \
    --format f32 "$work/monitor.wav" </dev/null >"$work/record.log" 2>&1 &
recorder=$!

failures=0
heard=""
while ((SECONDS - started < 20)); do
    sleep 1
    if [ -s "$work/monitor.wav" ] && python3 scripts/ci/tone_check.py "$work/monitor.wav" tone 1000 0.3536 >/dev/null 2>"$work/tone.txt"; then
        heard=yes
        break
    fi
done
kill -INT "$recorder" 2>/dev/null
wait "$recorder" 2>/dev/null
recorder=""
if [ -z "$heard" ]; then
    echo "FAILED: no whole second of the 1 kHz tone on the sink's monitor within 20 s: $(cat "$work/tone.txt")" >&2
    failures=$((failures + 1))
fi

# The window covers most of the output: a third of its pixels or more look different.
after="$(shoot "$work/after")"
if [ -z "$before" ] || [ -z "$after" ]; then
    echo "FAILED: weston-screenshooter made no screenshot" >&2
    failures=$((failures + 1))
elif ! changed="$(python3 tests/support/screenshot.py changed "$before" "$after")" || ((changed < 333)); then
    echo "FAILED: the screenshot does not show the window (${changed:-?} per mille of the screen changed)" >&2
    cp "$after" "${TMPDIR:-/tmp}/morvalent_wayland_newcomer.png" 2>/dev/null
    failures=$((failures + 1))
fi

kill -TERM "$pid"
end=$((SECONDS + 30))
while kill -0 "$pid" 2>/dev/null && ((SECONDS < end)); do sleep 0.2; done
if kill -0 "$pid" 2>/dev/null; then
    echo "FAILED: the program did not end within 30 s of SIGTERM" >&2
    failures=$((failures + 1))
fi
kill -KILL "$pid" 2>/dev/null
wait "$pid"
status=$?
pid=""
if [ "$status" -ne 0 ]; then
    echo "FAILED: the program ended with $status after SIGTERM" >&2
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    tail -40 "$work/run.log" >&2
    exit 1
fi
echo "the Wayland newcomer's path passed"
