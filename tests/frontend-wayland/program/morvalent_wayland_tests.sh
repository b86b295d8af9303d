#!/usr/bin/env bash
# The running Wayland program as the screen shows it, with a real seat: Weston on an X
# server of the test's own (its kiosk shell shows the window full-screen at the origin, so
# screen points are window points), the rig's sound server and bus, the fake portal's file
# chooser, and a fresh home.
#
#   morvalent_wayland_tests.sh PROGRAM SOURCE_ROOT
#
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
start="$root/tests/start_program.sh"
pixels="$root/tests/support/screenshot.py"
portal="$root/tests/frontend-wayland/window/portal/fake_portal.py"

for tool in Xvfb weston weston-screenshooter xdotool wayland-info; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: no $tool" >&2
        exit 77
    fi
done
if ! /usr/bin/python3 -c "import dbus, gi" 2>/dev/null; then
    echo "SKIPPED: no python3-dbus or python3-gi for the fake file chooser" >&2
    exit 77
fi

work="$(mktemp -d)"
pid="" weston="" chooser=""
finish() {
    local p
    for p in $pid $chooser $weston; do
        kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
    done
    rm -rf "$work"
    declare -F rig_down >/dev/null && rig_down
}
trap finish EXIT
source "$root/tests/frontend-juce/program/program_helpers.sh"
source "$root/tests/rig.sh"
rig_up audio x11 || exit 1

# ---- without a compositor: its own message and status 1
"$start" "$work" env WAYLAND_DISPLAY=morvalent-no-such-display "$program" >"$work/none.out" 2>"$work/none.err"
status=$?
[ "$status" -eq 1 ] || fail "without a compositor the program ended with $status, not 1"
grep -q "^Morvalent: no Wayland display" "$work/none.err" || fail "without a compositor no message: $(cat "$work/none.err")"
grep -q RESCAN "$work/none.out" && fail "without a compositor the application was made"

socket="morvalent-program-$$"
weston --backend=x11-backend.so --use-pixman --width=1280 --height=800 --socket="$socket" --idle-time=0 \
    --no-config --shell=kiosk-shell.so --debug </dev/null >"$work/weston.log" 2>&1 &
weston=$!
rig_wait 15 env WAYLAND_DISPLAY="$socket" wayland-info || { cat "$work/weston.log" >&2; exit 1; }
export WAYLAND_DISPLAY="$socket"

home="$work/home"
mkdir -p "$home"
cp "$root/tests/fixtures/one_khz_tone.morvalent" "$home/tone.morvalent"
cp "$root/tests/frontend-juce/program/canvas.morvalent" "$home/canvas.morvalent"

# shot NAME: the compositor's output as $work/NAME.png.
shot() {
    local folder="$work/shot"
    rm -rf "$folder" "$work/$1.png.rgb" && mkdir -p "$folder"
    (cd "$folder" && weston-screenshooter >/dev/null 2>&1) || return 1
    mv "$folder"/*.png "$work/$1.png"
}
count() { python3 "$pixels" count "$work/$1.png" "${@:2}"; }
other() { python3 "$pixels" other "$work/$1.png" "${@:2}"; }
at_least() { [ "$("${@:2}")" -ge "$1" ]; }
none() { [ "$("$@")" -eq 0 ]; }
keep() {
    cp "$work/$1.png" "${TMPDIR:-/tmp}/morvalent_wayland_$1.png" 2>/dev/null &&
        echo "the screen is in ${TMPDIR:-/tmp}/morvalent_wayland_$1.png" >&2
}
# shown NAME CHECK...: a screenshot on which CHECK holds, within 30 s (an open through the
# portal took more than 10 on a loaded machine).
shown() {
    local name=$1 end=$((SECONDS + 30)); shift
    while :; do
        shot "$name" && "$@" && return 0
        ((SECONDS < end)) || { keep "$name"; return 1; }
        sleep 0.3
    done
}
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }
# menu X ROW: opens the menu bar's item at X and picks its item at window height ROW once the
# list is on the screen (a tenth of a second after the click when the machine is idle, far more
# when it is loaded: the pick then went to what lay under the list), then waits until the list
# has gone (a loaded machine showed it for seconds after the pick, so the next menu's picture
# "before" had the list open already and matched its picture "after"): 30 s each at most.
menu() {
    local end=$((SECONDS + 30))
    shot menu_closed
    click "$1" 13
    until shot menu_open && [ "$(python3 "$pixels" changed "$work/menu_closed.png" "$work/menu_open.png")" -ge 8 ]; do
        if ((SECONDS >= end)); then
            fail "the menu at x $1 did not open within 30 s"
            keep menu_open
            return 1
        fi
        sleep 0.2
    done
    click $(($1 + 40)) "$2"
    # The hover of the picked row alone changes less than this.
    end=$((SECONDS + 30))
    until shot menu_picked && [ "$(python3 "$pixels" changed "$work/menu_open.png" "$work/menu_picked.png")" -ge 8 ]; do
        if ((SECONDS >= end)); then
            fail "the menu at x $1 was still open 30 s after its row at $2 was clicked"
            keep menu_picked
            return 1
        fi
        sleep 0.2
    done
}

# Layout of the window (1280 by 800): menu strip 26, module column 270 with its search box
# 26, tab bar 24 over the centre, properties 270 on the right.
menu_strip() { at_least 30000 count "$1" 0 0 1280 26 118 121 127 2; }
# "modules" of the placeholder, right of where the tab's label lies without the column.
placeholder() { at_least 20 count "$1" 95 28 60 20 188 191 198 12; }
tab_at() { at_least 800 count "$1" $(($2 + 2)) 30 80 18 142 147 156 3; }
no_tab_after() { none other "$1" "$2" 28 $((1000 - $2)) 20 101 105 111 2; }
# boxes NAME DX: the tone document's two module boxes and their wire, shifted by DX.
boxes() {
    at_least 100 count "$1" $((400 + $2)) 220 160 80 236 236 236 6 &&
        at_least 150 count "$1" $((640 + $2)) 220 120 80 236 236 236 6 &&
        at_least 200 count "$1" $((510 + $2)) 240 165 30 0 0 188 10
}
no_boxes() { none count "$1" 300 150 690 600 0 0 188 10 && none count "$1" 300 150 690 600 236 236 236 6; }

# Without a sequencer each start of the engine reports its MIDI failure in a message box;
# Return closes them, with the pointer on Weston's X window for the keyboard focus (and off
# the centred dialogs: a dialog closed under the pointer can crash the decoration plug-in).
# The window counts as shown when two screenshots a second apart show it.
xdotool mousemove 1275 795
steady() { shot "$1" && "${@:2}" && sleep 1 && shot "$1" && "${@:2}"; }

# ---- a folder as the argument: the open fails and no document is shown (its message box
# and the MIDI ones are closed)
"$start" "$home" "$program" "$home" >"$work/folder.log" 2>&1 &
folder=$!
# Return until the open has failed (90 s at most: a loaded machine starts slowly), then a few
# more for the MIDI boxes that follow it.
end=$((SECONDS + 90))
until grep -q "not a project file" "$work/folder.log" || ! kill -0 "$folder" 2>/dev/null || ((SECONDS >= end)); do
    sleep 0.6
    xdotool key Return
done
for _ in 1 2 3 4; do
    sleep 0.6
    xdotool key Return
done
sleep 1
shot folder && none count folder 0 26 1010 774 172 172 172 2 && ! tab_at folder 270 ||
    { fail "with a folder as the argument the window shows a document"; keep folder; }
grep -q "not a project file" "$work/folder.log" || fail "the folder's open did not fail: $(tail -3 "$work/folder.log")"
stop "$folder" "$work/folder.log" TERM

"$start" "$home" "$program" "$home/tone.morvalent" >"$work/program.log" 2>&1 &
pid=$!

# The engine's start reports the missing sequencer after the first paint when the machine is
# loaded: the paint counts once the sequencer's failure is in the log (ALSA's own line) and 3 s
# have passed for its box to come and be closed. A machine with a sequencer shows no box.
midi_reported() { [ -e /dev/snd/seq ] || grep -q "snd_seq_hw_open" "$work/program.log"; }
reported=""
end=$((SECONDS + 90))
until [ -n "$reported" ] && ((SECONDS >= reported + 3)) && steady first menu_strip first && boxes first 0; do
    [ -z "$reported" ] && midi_reported && reported=$SECONDS
    if ! kill -0 "$pid" 2>/dev/null || ((SECONDS >= end)); then
        if [ -z "$reported" ]; then
            fail "the engine's start did not report the missing sequencer within 90 s"
        else
            fail "the window with the tone document did not show within 90 s"
        fi
        keep first
        kill -0 "$pid" 2>/dev/null && stacks "$pid"
        stop "$pid" "$work/program.log" TERM
        exit 1
    fi
    if [ -f "$work/first.png" ] && none count first 0 0 1280 26 118 121 127 2; then xdotool key Return; fi
    sleep 0.5
done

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
