#!/usr/bin/env bash
# The factory skins in the running Wayland program, as a new user meets them: a first start
# in an empty home copies "default" and "default3" into the user's skins folder and writes
# the version marker, and a right-click on the panel view, which asks for the container's
# skin, shows its menu and no missing-skin box. Weston on an X server of the test's own (its
# kiosk shell shows the window at the origin and a message box alone on a black screen),
# the rig's sound server and a fresh home.
#
#   factory_skin_tests.sh PROGRAM SOURCE_ROOT
#
# On a failure the screenshot is kept beside the test's output.
set -uo pipefail

program="$1"
root="$2"
start="$root/tests/start_program.sh"
pixels="$root/tests/support/screenshot.py"

for tool in Xvfb weston weston-screenshooter xdotool wayland-info; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: no $tool" >&2
        exit 77
    fi
done

work="$(mktemp -d)"
pid="" weston=""
finish() {
    local p
    for p in $pid $weston; do
        kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
    done
    rm -rf "$work"
    declare -F rig_down >/dev/null && rig_down
}
trap finish EXIT
source "$root/tests/frontend-juce/program/program_helpers.sh"
source "$root/tests/rig.sh"
rig_up audio x11 || exit 1

socket="morvalent-skins-$$"
weston --backend=x11-backend.so --use-pixman --width=1280 --height=800 --socket="$socket" --idle-time=0 \
    --no-config --shell=kiosk-shell.so --debug </dev/null >"$work/weston.log" 2>&1 &
weston=$!
rig_wait 15 env WAYLAND_DISPLAY="$socket" wayland-info || { cat "$work/weston.log" >&2; exit 1; }
export WAYLAND_DISPLAY="$socket"

home="$work/home"
mkdir -p "$home"
# A container beside an oscillator: the root's panel view is the container's.
cp "$root/tests/frontend-juce/program/container_wire.morvalent" "$home/design.morvalent"
projects="$home/Morvalent Projects"

# shot NAME: the compositor's output as $work/NAME.png.
shot() {
    local folder="$work/shot"
    rm -rf "$folder" "$work/$1.png" "$work/$1.png.rgb" && mkdir -p "$folder"
    (cd "$folder" && weston-screenshooter >/dev/null 2>&1) || return 1
    mv "$folder"/*.png "$work/$1.png"
}
count() { python3 "$pixels" count "$work/$1.png" "${@:2}"; }
at_least() { [ "$("${@:2}")" -ge "$1" ]; }
keep() {
    cp "$work/$1.png" "${TMPDIR:-/tmp}/morvalent_wayland_skin_$1.png" 2>/dev/null &&
        echo "the screen is in ${TMPDIR:-/tmp}/morvalent_wayland_skin_$1.png" >&2
}
# A message box stands alone on a black screen; the window has no black at its upper left.
boxed() { at_least 70000 count "$1" 0 100 400 200 0 0 0 1; }
structure() { ! boxed "$1" && at_least 50000 count "$1" 400 300 400 300 172 172 172 8; }
panel() { ! boxed "$1" && at_least 30000 count "$1" 700 500 250 250 211 211 211 10; }
# menu_at NAME X Y: a menu's face (sRGB 112 115 121) below and right of the point.
menu_at() { at_least 15000 count "$1" "$2" "$3" 140 180 112 115 121 3; }
# until_shot SECONDS NAME CHECK [ARGUMENTS...]: a screenshot on which CHECK NAME ARGUMENTS
# holds, within that time.
until_shot() {
    local end=$((SECONDS + $1)) name=$2 check=$3
    shift 3
    while :; do
        shot "$name" && "$check" "$name" "$@" && return 0
        ((SECONDS < end)) || { keep "$name"; return 1; }
        sleep 0.3
    done
}

"$start" "$home" "$program" "$home/design.morvalent" >"$work/program.log" 2>&1 &
pid=$!

# Without a sequencer the engine's start shows its MIDI failure in a box; Return closes it, with
# the pointer on Weston's X window for the keyboard. The start counts once that failure is in
# the log, 3 s have passed for its box, and two screenshots a second apart show the window.
xdotool mousemove 1275 795
midi_reported() { [ -e /dev/snd/seq ] || grep -q "snd_seq_hw_open" "$work/program.log"; }
reported="" end=$((SECONDS + 90))
until [ -n "$reported" ] && ((SECONDS >= reported + 3)) && shot first && structure first && sleep 1 &&
    shot first && structure first; do
    [ -z "$reported" ] && midi_reported && reported=$SECONDS
    if ! kill -0 "$pid" 2>/dev/null || ((SECONDS >= end)); then
        fail "the window with the design did not show within 90 s"
        keep first
        stop "$pid" "$work/program.log" TERM
        exit 1
    fi
    [ -f "$work/first.png" ] && boxed first && xdotool key Return
    sleep 0.5
done

# ---- the first start copied the factory skins
for skin in default default3; do
    cmp -s "$root/resources/skins/$skin/global.txt" "$projects/skins/$skin/global.txt" ||
        fail "the first start did not copy the factory skin '$skin' into the user's skins folder"
done
[ "$(cat "$projects/.resource_version" 2>/dev/null)" = 167 ] || fail "the version marker does not hold 167"

# ---- Panel Edit... from the structure view's menu (its row 145 below the click), then a right-click on the panel
for _ in 1 2 3; do
    xdotool mousemove 800 600 click 3
    until_shot 10 menu menu_at 800 600 && xdotool mousemove 868 745 click 1
    until_shot 10 panel panel && break
    xdotool key Escape
done
if panel panel; then
    xdotool mousemove 760 520 click 3
    until_shot 10 panel_menu menu_at 760 520 || fail "no menu on a right-click on the panel view"
    # A box would come with the menu: the skin is asked for while the menu is made.
    sleep 2
    shot panel_menu
    if boxed panel_menu || ! menu_at panel_menu 760 520; then
        fail "the right-click on the panel view showed a message box"
        keep panel_menu
    fi
    xdotool key Escape
else
    fail "Panel Edit... did not show the panel view"
fi

stop "$pid" "$work/program.log" TERM
pid=""
if [ "$failures" -ne 0 ]; then
    tail -30 "$work/program.log" >&2
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "factory skin checks passed"
