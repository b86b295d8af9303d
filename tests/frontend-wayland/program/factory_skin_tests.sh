#!/usr/bin/env bash
# The factory skins in the running Wayland program, as a new user meets them: a first start
# in an empty home copies "default" and "default3" into the user's skins folder and writes
# the version marker, and a right-click on the panel view, which asks for the container's
# skin, shows its menu and no missing-skin box. Weston with a real seat (weston_seat.sh),
# the rig's sound server and a fresh home.
#
#   factory_skin_tests.sh PROGRAM SOURCE_ROOT
#
# On a failure the screenshot is kept beside the test's output.
set -uo pipefail

program="$1"
root="$2"
source "$root/tests/frontend-wayland/program/weston_seat.sh"
seat_test_begin
seat_weston

home="$work/home"
mkdir -p "$home"
# A container beside an oscillator: the root's panel view is the container's.
cp "$root/tests/frontend-juce/program/container_wire.morvalent" "$home/design.morvalent"
projects="$home/Morvalent Projects"

# The kiosk shell shows a message box alone on a black screen; the window has no black there.
boxed() { at_least 70000 count "$1" 0 100 400 200 0 0 0 1; }
structure() { at_least 50000 count "$1" 400 300 400 300 172 172 172 8; }
# The panel's document origin lies at the view's centre: its canvas fills the lower right.
panel() { ! boxed "$1" && at_least 30000 count "$1" 700 500 250 250 211 211 211 10; }
# menu_at NAME X Y: a menu's face (sRGB 112 115 121) below and right of the point.
menu_at() { at_least 15000 count "$1" "$2" "$3" 140 180 112 115 121 3; }

"$start" "$home" "$program" "$home/design.morvalent" >"$work/program.log" 2>&1 &
pid=$!
first_paint "$work/program.log" "$pid" first structure first || exit 1

# ---- the first start copied the factory skins
for skin in default default3; do
    cmp -s "$root/resources/skins/$skin/global.txt" "$projects/skins/$skin/global.txt" ||
        fail "the first start did not copy the factory skin '$skin' into the user's skins folder"
done
[ "$(cat "$projects/.resource_version" 2>/dev/null)" = 167 ] || fail "the version marker does not hold 167"

# ---- Panel Edit... from the structure view's menu (its row 145 below the click), then a right-click on the panel
click_until_changed menu 800 600 3 && click 868 745
if shown panel panel panel; then
    click_until_changed panel_menu 760 520 3
    # A box would come with the menu: the skin is asked for while the menu is made.
    sleep 2
    shot panel_menu
    if boxed panel_menu || ! menu_at panel_menu 760 520; then
        fail "the right-click on the panel view did not show its menu alone (a message box came)"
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
