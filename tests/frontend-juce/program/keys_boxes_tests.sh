#!/usr/bin/env bash
# The running program under a person's hands, on an X server of the test's own: the
# module picker's text keeps what was typed through the arrow keys and Home; Delete
# and Backspace on a clicked box delete it as Edit > Delete does, Ctrl+Z brings it
# back; the part of the window under a menu closed by a pick and under a closed box
# shows the window again; the canvas shows its boxes while the save question is up;
# "Parameters..." on a container shows its Polyphony, which a typed 8 changes; a
# double-click on the container's box opens its view in a tab of its own; the export's
# boxes come one at a time, each closed by a click on its visible OK.
#
#   keys_boxes_tests.sh PROGRAM SOURCE_ROOT SCREEN_PIXELS DOCUMENT_RUNNER
#
# What is checked is what a person can see and keep: screen pixels at points of the
# window's layout and the document saved from the keyboard. On a failure the screen
# is kept as a PNG beside the test's output.
set -uo pipefail

program="$1" root="$2" pixels="$3" runner="$4"
start="$root/tests/start_program.sh"

work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"; declare -F rig_down >/dev/null && rig_down' EXIT

source "$root/tests/frontend-juce/program/program_helpers.sh"
program_x_server own

colour() { "$pixels" at "$1" "$2"; }
count() { "$pixels" count "$@"; }
other() { "$pixels" other "$@"; }
at_least() { [ "$("${@:2}")" -ge "$1" ]; }
none() { [ "$("$@")" -eq 0 ]; }
keep_screen() {
    "$pixels" png "$work/screen.png" && cp "$work/screen.png" "${TMPDIR:-/tmp}/morvalent_keys_boxes_$1.png" &&
        echo "the screen is in ${TMPDIR:-/tmp}/morvalent_keys_boxes_$1.png" >&2
}

# layout: the window's place, the content's top (26 above the breadcrumb strip's), the menu
# bar's row and the canvas origin: the document's (300, 300) lies at the view's centre at zoom 1.
layout() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    wx=$X wy=$Y
    find_strip || return 1
    content_top=$((strip_top - 26)) menu_row=$((strip_top - 38))
    local view_h=$((wy + HEIGHT - strip_top - 52 - 12))
    origin_x=$((wx + 334)) origin_y=$((strip_top + 52 + (view_h + 1) / 2 - 300))
}
doc_x() { echo $((origin_x + $1)); }
doc_y() { echo $((origin_y + $1)); }

# launch FIXTURE NAME [copy]: writes the fixture through the document code (or copies one the
# document code wrote) into the home as NAME.morvalent and starts the program on it; sets pid,
# window, document.
launch() {
    home="$work/$2"
    document="$home/$2.morvalent"
    # The engine plays into no device: these checks need no sound, and a design that plays
    # on a sound server that is not there reports so in a box.
    mkdir -p "$home/.local/share/Morvalent"
    echo '<ApplicationSettings SnapEnabled="true" UndoEnabled="true" AudioOutDevice="&lt;none&gt;"/>' \
        >"$home/.local/share/Morvalent/Morvalent16.settings.xml"
    if [ "${3:-}" = copy ]; then
        cp "$1" "$document"
    elif ! "$start" "$home" "$runner" "$1" --seconds 0.1 --save "$document" >"$work/$2.runner.log" 2>&1; then
        cat "$work/$2.runner.log" >&2
        fail "the document runner did not write $(basename "$1")"
        return 1
    fi
    "$start" "$home" "$program" "$document" >"$work/$2.log" 2>&1 &
    pid=$!
    if ! wait_for_title "$pid" "$2 - Morvalent"; then
        fail "no window titled '$2 - Morvalent'"
        return 1
    fi
    window=$window_found
    until_true 30 layout || { fail "no breadcrumb strip in the window of $2"; return 1; }
}

# saved_until CMD...: saves from the keyboard until the saved document passes CMD, 30 s at most.
saved_until() {
    local end=$((SECONDS + 30))
    until "$@"; do
        ((SECONDS < end)) || return 1
        xdotool key ctrl+s
        sleep 1
    done
}
holds() { grep -q "$1" "$document"; }
lacks() { ! grep -q "$1" "$document"; }

# new_windows BEFORE: the program's top-level windows that were not in the list BEFORE, as
# "id x y width height" lines (menus and boxes are windows of their own).
windows_now() { xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .* \([0-9]*\)x\([0-9]*\)+\(-*[0-9]*\)+\(-*[0-9]*\) .*$/\1 \4 \5 \2 \3/p'; }
new_windows() { windows_now | grep -v -F -f <(cut -d' ' -f1 <<<"$1"); }

picker_and_delete() {
    local pick_x pick_y settled end
    pick_x=$(doc_x 450) pick_y=$(doc_y 150)
    # Rows 1 to 5 of the list, two pixels apart: the same picture is the same filter.
    rows() {
        local x y points=()
        for ((y = pick_y + 13; y < pick_y + 72; y += 2)); do
            for ((x = pick_x + 2; x < pick_x + 98; x += 2)); do points+=("$x" "$y"); done
        done
        "$pixels" at "${points[@]}" | md5sum
    }
    no_rows() { none other $((pick_x + 2)) $((pick_y + 13)) 96 58 43 43 43 44 44 44; }
    shows() { at_least 300 count $((pick_x + 5)) $((pick_y + 72)) 90 8 43 43 43 44 44 44; }
    # The two clicks of a double click can come too far apart on a loaded machine.
    for _ in 1 2 3 4 5; do
        xdotool mousemove "$pick_x" "$pick_y" click --repeat 2 --delay 80 1
        until_true 10 shows && break
    done
    if ! shows; then
        fail "a double click on empty canvas opened no module picker"
        return
    fi
    xdotool type --delay 80 filt
    steady() { settled=$(rows) && sleep 1 && [ "$(rows)" = "$settled" ] && ! no_rows; }
    until_true 30 steady || { fail "typing 'filt' left no rows in the picker"; return; }
    # The keys without a character, then one that empties the list and Backspace: the list
    # comes back only when the keys before it typed nothing.
    for key in Down Up Left Right Home; do xdotool key "$key"; done
    xdotool type x
    until_true 30 no_rows || fail "typing 'x' after the arrow keys and Home left rows in the picker"
    xdotool key BackSpace
    back() { [ "$(rows)" = "$settled" ]; }
    until_true 30 back || fail "the arrow keys and Home changed the picker's text 'filt'"

    # The first row inserts its module at the press.
    click_first_picker_row "$pick_x" "$pick_y"
    saved_until holds 'type="1 Pole HP"' || { fail "a click on the first row of 'filt' inserted no 1 Pole HP"; return; }

    # Its title lies above the press point; a click there selects the box alone. A save
    # empties the undo history, so the keys' deletions are seen on the screen before Ctrl+Z
    # and only the last one in the file.
    local key box_x=$((pick_x + 14)) box_y=$((pick_y + 14))
    bare() { none other "$box_x" "$box_y" 50 40 172 172 172 176 176 176; }
    boxed() { at_least 100 other "$box_x" "$box_y" 50 40 172 172 172 176 176 176; }
    for key in Delete BackSpace; do
        xdotool mousemove $((pick_x + 30)) $((pick_y + 8)) click 1
        sleep 0.5
        xdotool key "$key"
        until_true 30 bare || fail "$key on the clicked box did not delete it"
        xdotool key ctrl+z
        until_true 30 boxed || fail "Ctrl+Z did not bring back the box $key deleted"
    done
    saved_until holds 'type="1 Pole HP"' || fail "the box Ctrl+Z brought back is not in the saved document"
    xdotool mousemove $((pick_x + 30)) $((pick_y + 8)) click 1
    sleep 0.5
    xdotool key Delete
    saved_until lacks 'type="1 Pole HP"' || fail "the box Delete deleted is still in the saved document"
    grep -q 'type="Oscillator"' "$document" && grep -q 'type="Midi to CV"' "$document" ||
        fail "Delete deleted more than the clicked box"
}

# seconds_until CMD...: the seconds (with two decimals) until CMD holds, polled every 20 ms;
# empty when it does not within 10 s.
seconds_until() {
    local begin now
    begin=$(date +%s%N)
    while :; do
        now=$(date +%s%N)
        if "$@"; then
            printf '%d.%02d\n' $(((now - begin) / 1000000000)) $(((now - begin) / 10000000 % 100))
            return 0
        fi
        ((now - begin < 10000000000)) || return 1
        sleep 0.02
    done
}

menu_pick_repaints() {
    # Under the Edit menu, over the module browser, clear of its texts.
    local x=$((wx + 112)) y=$((content_top + 100)) under took attempt
    under=$(colour "$x" "$y")
    back() { [ "$(colour "$x" "$y")" = "$under" ]; }
    covered() { [ "$(colour "$x" "$y")" != "$under" ]; }
    # A loaded machine may miss the half second once; the old picture stayed for good.
    for attempt in 1 2 3; do
        xdotool mousemove $((wx + 75)) "$menu_row" click 1
        until_true 30 covered || { fail "the Edit menu did not open over the module browser"; return; }
        sleep 0.5
        xdotool mousemove $((wx + 110)) $((content_top + 89)) # Copy
        sleep 0.3
        xdotool click 1
        took=$(seconds_until back) || { fail "10 s after a mouse pick of Edit > Copy the menu still shows"; return; }
        echo "the window under the menu came back $took s after the pick (attempt $attempt)"
        [ "${took%%.*}" -eq 0 ] && [ "${took#*.}" -le 50 ] && return
    done
    fail "after three mouse picks the window under the menu came back only after $took s, not 0.5"
}

question() {
    local candidate
    for candidate in $(xdotool search --all --onlyvisible --pid "$pid" --name '^Morvalent$' 2>/dev/null); do
        [ "$candidate" != "$window" ] && echo "$candidate" && return 0
    done
    return 1
}

# The document is edited: Ctrl+N asks first.
boxes_under_question() {
    # The oscillator's box outline along its top edge at the document origin, and the container's.
    oscillator_box() { at_least 30 count "$(doc_x 20)" "$(doc_y 0)" 40 1 124 124 124; }
    synth_box() { at_least 20 count "$(doc_x 310)" "$(doc_y 0)" 40 1 124 124 124; }
    local middle_x=$((wx + 640)) middle_y=$((wy + 400)) canvas asked
    canvas=$(colour "$middle_x" "$middle_y")
    asked=""
    for _ in 1 2 3 4 5; do
        xdotool mousemove "$(doc_x 200)" "$(doc_y 250)" click 1
        sleep 0.3
        xdotool key ctrl+n
        asked=$(until_true 10 question && question) && break
    done
    if [ -z "$asked" ]; then
        fail "Ctrl+N on the edited document asked nothing"
        return
    fi
    sleep 1
    oscillator_box && synth_box || fail "with the save question open the canvas does not show its module boxes"
    # Cancel, the question's right button; the canvas shows again where the question was.
    eval "$(xdotool getwindowgeometry --shell "$asked")"
    xdotool mousemove $((X + WIDTH * 766 / 1000)) $((Y + HEIGHT - 38)) click 1
    until_true 30 eval '! xdotool getwindowname "$asked" >/dev/null 2>&1' || fail "Cancel did not close the save question"
    shown_again() { [ "$(colour "$middle_x" "$middle_y")" = "$canvas" ]; }
    seconds_until shown_again >/dev/null || fail "10 s after the save question closed the canvas under it still shows the box"
    [ "$(xdotool getwindowname "$window")" = "synth - Morvalent" ] || fail "Cancel did not keep the document"
}

parameters_of_synth() {
    local before menu more sub_x sub_y
    before=$(windows_now)
    xdotool mousemove "$(doc_x 320)" "$(doc_y -8)" click 3
    until_true 30 eval 'menu=$(new_windows "$before") && [ -n "$menu" ]' || { fail "a right click on the container opened no menu"; return; }
    # "More" is the menu's last row, 22 high; its sub-menu opens beside it.
    read -r _ x y w h <<<"$(head -1 <<<"$menu")"
    more=$((y + h - 12))
    xdotool mousemove $((x + 40)) "$more"
    before=$(windows_now)
    until_true 30 eval 'sub=$(new_windows "$before") && [ -n "$sub" ]' || { fail "More opened no sub-menu"; return; }
    read -r _ sub_x sub_y _ _ <<<"$(head -1 <<<"$sub")"
    xdotool mousemove $((sub_x + 30)) "$more"
    sleep 0.3
    # Debug, Mute, Panel Locked, Containerize Selection, Un-Containerize, then "Parameters...".
    xdotool mousemove $((sub_x + 60)) $((sub_y + 11 + 5 * 22))
    sleep 0.5
    xdotool click 1
    menus_gone() { [ -z "$(new_windows "$before")" ]; }
    until_true 30 menus_gone || fail "the menu stayed open after Parameters..."
    # The Polyphony block's Value field, the third block of PARAMETERS under the container's pins.
    xdotool mousemove $((wx + 1180)) $((content_top + 591)) click 1
    sleep 1
    xdotool key ctrl+a
    xdotool type 8
    xdotool key Return
    sleep 1
}
# A double-click on a container's box opens its structure view in a tab of its own; the press
# that does it replaces the whole centre, the view it came through included.
open_container_by_double_click() {
    local background before opened attempt
    # Past every tab, at the right end of the tab row.
    background=$(colour $((wx + 900)) $((content_top + 11)))
    tab_row() { count $((wx + 270)) $((content_top + 4)) 400 14 $background; }
    before=$(tab_row)
    opened() { [ "$(tab_row)" -le $((before - 200)) ]; }
    # The two clicks of a double click can come too far apart on a loaded machine.
    for attempt in 1 2 3; do
        xdotool mousemove "$(doc_x 330)" "$(doc_y 12)" click --repeat 2 --delay 80 1
        until_true 10 opened && break
        kill -0 "$pid" 2>/dev/null || break
    done
    if ! kill -0 "$pid" 2>/dev/null; then
        fail "a double-click on the container's box ended the program"
        tail -30 "$work/synth.log" >&2
        return
    fi
    opened || fail "a double-click on the container's box opened no tab of its own"
}

polyphony_8() { grep -A3 'shortName="Polyphony"' "$document" | grep -q '<s>8</s>'; }

export_boxes() {
    local main=$window seen=() name box end
    boxes_up() { for box in $(xdotool search --all --onlyvisible --pid "$pid" --class Morvalent 2>/dev/null); do [ "$box" != "$main" ] && echo "$box"; done; }
    [ -z "$(boxes_up)" ] || { fail "a box was up before the export: $(xdotool getwindowname "$(boxes_up | head -1)")"; return; }
    xdotool mousemove $((wx + 24)) "$menu_row" click 1
    sleep 1
    xdotool mousemove $((wx + 90)) $((content_top + 121)) # Export VORN Plugin...
    sleep 0.5
    xdotool click 1
    while ((${#seen[@]} < 8)); do
        until_true 120 eval '[ -n "$(boxes_up)" ]' || { fail "no box after ${seen[*]:-the export}"; keep_screen export_waits; return; }
        sleep 0.5
        [ "$(boxes_up | wc -l)" -eq 1 ] || fail "$(boxes_up | wc -l) boxes on screen at once after: ${seen[*]:-the export}"
        box=$(boxes_up | tail -1)
        name=$(xdotool getwindowname "$box" 2>/dev/null)
        seen+=("'$name'")
        eval "$(xdotool getwindowgeometry --shell "$box")"
        xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 38)) click 1
        until_true 30 eval '! xdotool getwindowname "$box" >/dev/null 2>&1' || { fail "a click on the visible OK of '$name' did not close it"; return; }
        [ "$name" = "Export complete" ] && break
    done
    echo "the export's boxes, in turn: ${seen[*]}"
    [ "${seen[-1]}" = "'Export complete'" ] || fail "the export's last box is not 'Export complete': ${seen[*]}"
    [[ " ${seen[*]} " == *" 'Morvalent' 'Export complete'"* ]] ||
        fail "the export's report ('Morvalent') does not come just before 'Export complete': ${seen[*]}"
}

if launch "$root/tests/frontend-juce/program/oscillator_and_synth.morvalent" synth; then
    picker_and_delete
    menu_pick_repaints
    parameters_of_synth
    boxes_under_question
    saved_until polyphony_8 || fail "8 typed into the Polyphony shown after Parameters... is not in the saved document"
    open_container_by_double_click
    [ "$failures" -ne 0 ] && keep_screen synth
    stop "$pid" "$work/synth.log"
fi
# Written by the document code after one export: it carries its plug-in identity.
if launch "$root/tests/frontend-juce/program/tone_out.morvalent" tone_out copy; then
    export_boxes
    [ "$failures" -ne 0 ] && keep_screen export
    stop "$pid" "$work/tone_out.log"
fi
pid=""

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "keys and boxes checks passed"
