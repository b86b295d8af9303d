#!/usr/bin/env bash
# The running Wayland program as the screen shows it, with a real seat: Weston on an X
# server of the test's own (its kiosk shell shows the window full-screen at the origin, so
# screen points are window points), the rig's sound server and bus, the fake portal's file
# chooser, and a fresh home.
#
#   morvalent_wayland_tests.sh PROGRAM SOURCE_ROOT
#
# A folder as the argument: its open fails and a new document is shown.
# First paint: the menu strip, the search box with its placeholder, one tab, the structure
# view with the tone document's two modules and their wire. View > Hide Module Browser
# widens the centre. File > Open... opens the document the chooser picked. The save check
# of File > New on an edited document: Escape cancels, No discards, Return (Yes) saves and
# then acts. "Parameters..." on a container shows its Polyphony, whose typed 8 File > Save stores.
# Colours are checked in rectangles of the window's layout; on a failure the screenshot is
# kept beside the test's output.
set -uo pipefail

program="$1"
root="$2"
source "$root/tests/frontend-wayland/program/weston_seat.sh"
seat_test_begin

# ---- without a compositor: its own message and status 1
"$start" "$work" env WAYLAND_DISPLAY=morvalent-no-such-display "$program" >"$work/none.out" 2>"$work/none.err"
status=$?
[ "$status" -eq 1 ] || fail "without a compositor the program ended with $status, not 1"
grep -q "^Morvalent: no Wayland display" "$work/none.err" || fail "without a compositor no message: $(cat "$work/none.err")"
grep -q RESCAN "$work/none.out" && fail "without a compositor the application was made"

seat_weston

home="$work/home"
mkdir -p "$home"
cp "$root/tests/fixtures/one_khz_tone.morvalent" "$home/tone.morvalent"
cp "$root/tests/frontend-juce/program/canvas.morvalent" "$home/canvas.morvalent"

# ---- a folder as the argument: the open fails, and after its message box and the MIDI ones
# the window shows a new document
"$start" "$home" "$program" "$home" >"$work/folder.log" 2>&1 &
folder=$!
if first_paint "$work/folder.log" "$folder" folder blank_document folder; then
    stop "$folder" "$work/folder.log" TERM
else
    fail "with a folder as the argument the window shows no new document"
fi
grep -q "not a project file" "$work/folder.log" || fail "the folder's open did not fail: $(tail -3 "$work/folder.log")"

"$start" "$home" "$program" "$home/tone.morvalent" >"$work/program.log" 2>&1 &
pid=$!
first_paint "$work/program.log" "$pid" first boxes first 0 || exit 1

# ---- the first paint
placeholder first || fail "no placeholder text ('Search modules') in the search box"
tab_at first 270 || fail "no current tab at the left of the centre column (x 270)"
no_tab_after first 380 || fail "the tab bar holds more than the one tab"
[ "$(count first 1100 100 150 600 243 243 243 3)" -ge 80000 ] || fail "no properties panel at the right (x 1010)"

# ---- View > Hide Module Browser: the centre starts at the window's left
menu 140 42
shown hidden tab_at hidden 0 || fail "after Hide Module Browser the tab does not start at x 0"
placeholder hidden && fail "after Hide Module Browser the search box is still shown"
boxes hidden -135 || fail "after Hide Module Browser the structure view did not widen (boxes not 135 to the left)"
menu_strip hidden || fail "the menu strip is gone after Hide Module Browser"

# ---- File > Open...: the chooser picks the canvas document
/usr/bin/python3 "$portal" --uri "file://$home/canvas.morvalent" >"$work/portal.log" 2>&1 &
chooser=$!
rig_wait 10 grep -q ready "$work/portal.log" || fail "the fake file chooser did not start"
menu 30 66
shown opened no_boxes opened || fail "File > Open... did not replace the tone document"
grep -q '"method":"OpenFile"' "$work/portal.log" || fail "File > Open... did not ask the portal's file chooser"
# The canvas document's one box has its corner at the view's centre (300, 300) less 300.
at_least 30 count opened 0 100 1000 700 124 124 124 2 || fail "the opened document's module box is not shown"

# ---- the save check: Select All and Delete, then File > New
# delete_all NAME: empties the shown document.
delete_all() {
    menu 83 204
    menu 83 171
    shown "$1" none count "$1" 0 100 1000 700 124 124 124 2 || fail "Select All and Delete left the module box ($1)"
}
asked() { none count "$1" 0 0 1280 26 118 121 127 2; }
# The tab of the root container: "Container" in the canvas document, "Main" in a new one.
canvas_tab() { at_least 100 count "$1" 64 30 26 18 142 147 156 3; }
new_document() { menu_strip "$1" && ! canvas_tab "$1"; }
cp "$home/canvas.morvalent" "$work/canvas.before"
delete_all edited
menu 30 42
shown asked asked asked || fail "File > New on an edited document asked nothing"
xdotool key Escape
shown cancelled menu_strip cancelled || fail "Escape did not close the save question"
canvas_tab cancelled || fail "after Cancel the canvas document is not shown any more"
none count cancelled 0 100 1000 700 124 124 124 2 || fail "Cancel brought the deleted module back"
# No: the stock dialog (420 by 114) lies centred on the output, No the middle of its buttons.
menu 30 42
shown asked_no asked asked_no || fail "File > New asked nothing the second time"
click 681 421
shown discarded new_document discarded || fail "No did not give a new document"
cmp -s "$home/canvas.morvalent" "$work/canvas.before" || fail "Cancel or No wrote the document"

# Yes on the titled document saves it, then acts.
menu 30 66
shown reopened canvas_tab reopened || fail "File > Open... did not open the canvas document again"
delete_all edited_again
menu 30 42
shown asked_yes asked asked_yes || fail "File > New on the edited document asked nothing"
xdotool key Return
shown saved new_document saved || fail "after Yes (Return) no new document followed"
grep -q 'type="Oscillator"' "$home/canvas.morvalent" && fail "Yes did not save the edited document"
# A new document is unmodified: New goes through without a question.
menu 30 42
sleep 1
shot fresh && menu_strip fresh || fail "New on the new document asked whether to save it"

# ---- Parameters... on a container in the structure view: the properties panel shows its
# Polyphony, and an 8 typed there is saved
parameters_of_container() {
    local document="$home/synth.morvalent" dx=-135  # the module browser is still hidden
    cp "$root/tests/frontend-juce/program/oscillator_and_synth.morvalent" "$document"
    kill "$chooser" 2>/dev/null && wait "$chooser" 2>/dev/null
    /usr/bin/python3 "$portal" --uri "file://$document" >"$work/portal_synth.log" 2>&1 &
    chooser=$!
    rig_wait 10 grep -q ready "$work/portal_synth.log" || { fail "the fake file chooser did not start again"; return; }
    menu 30 66
    # The container's box at (300, 0) of the document, right of the oscillator's.
    synth_box() { at_least 15 count "$1" $((635 + dx)) 145 45 1 124 124 124 2; }
    shown synth synth_box synth || { fail "File > Open... did not open the synth document"; return; }
    # A right click on its title; "More", the menu's last row, opens the sub-menu beside it,
    # whose sixth row is "Parameters...".
    xdotool mousemove $((657 + dx)) 136 click 3
    context() { at_least 200 count "$1" $((760 + dx)) 340 40 10 111 115 121 3; }
    shown context context context || { fail "a right click on the container opened no menu"; return; }
    click $((720 + dx)) 353
    more() { at_least 200 count "$1" $((950 + dx)) 590 40 10 111 115 121 3; }
    shown more more more || { fail "More opened no sub-menu"; return; }
    click $((915 + dx)) 477
    closed() { none count "$1" $((950 + dx)) 590 40 10 111 115 121 3; }
    shown closed closed closed || fail "the menus stayed open after Parameters..."
    # The Value field of Polyphony, the third block of the panel's parameters.
    click 1180 616
    xdotool key ctrl+a
    xdotool type 8
    xdotool key Return
    sleep 1
    polyphony_8() { grep -A3 'shortName="Polyphony"' "$document" | grep -q '<s>8</s>'; }
    local end=$((SECONDS + 30))
    until polyphony_8; do
        ((SECONDS < end)) || { fail "8 typed into the Polyphony shown after Parameters... is not in the saved document"; keep closed; return; }
        menu 30 98
        sleep 1
    done
}
parameters_of_container

stop "$pid" "$work/program.log" TERM
if [ "$failures" -ne 0 ]; then
    tail -30 "$work/program.log" >&2
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "program checks passed"
