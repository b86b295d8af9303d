#!/usr/bin/env bash
# Undo in the running Wayland program, through Weston's seat, the Edit and File menus and the
# properties panel, judged by the file saved afterwards and the sound the sink plays:
#   - a rename and a value typed into the panel survive Edit > Undo of a later Edit > Cut;
#   - in a never-saved design, a wire inside a container made in it survives Undo of a Cut;
#   - after Undo of a Cut of the sound output, the tone plays again without a key press.
#
#   undo_wayland_tests.sh PROGRAM SOURCE_ROOT
#
# Weston on an X server of the test's own (its kiosk shell shows the window full-screen at the
# origin, so screen points are window points), the rig's sound server and bus, the fake
# portal's file chooser. On a failure the screenshot is kept beside the test's output.
set -uo pipefail

program="$1"
root="$2"
source "$root/tests/frontend-wayland/program/weston_seat.sh"
command -v pw-record >/dev/null 2>&1 || { echo "SKIPPED: no pw-record" >&2; exit 77; }
seat_test_begin
source "$root/tests/frontend-juce/program/undo_stories.sh"
seat_weston

# near NAME X Y R G B: the pixel is that colour, each channel within 3.
near() { [ "$(count "$1" "$2" "$3" 1 1 "$4" "$5" "$6" 3)" -eq 1 ]; }
# first_on_line NAME X0 X1 Y R G B: the first x from X0 to X1 on row Y of that colour (within 3).
first_on_line() {
    local x points=() line i=0
    for ((x = $2; x <= $3; x++)); do points+=("$x" "$4"); done
    while read -r line; do
        read -r r g b <<<"$line"
        if ((r - $5 <= 3 && $5 - r <= 3 && g - $6 <= 3 && $6 - g <= 3 && b - $7 <= 3 && $7 - b <= 3)); then
            echo $(($2 + i))
            return 0
        fi
        i=$((i + 1))
    done < <(/usr/bin/python3 "$pixels" at "$work/$1.png" "${points[@]}")
    return 1
}
pin_dot="0 68 255"  # a pin's dot in the structure view
spare_dot="255 255 255"
field="224 224 224"  # a text field of the properties panel

# close_boxes: closes the message boxes of the engine's starts (each reports the missing
# sequencer): Return with the pointer on Weston's X window, until the window shows steadily.
close_boxes() {
    local end=$((SECONDS + 60))
    while ((SECONDS < end)); do
        steady message_boxes menu_strip message_boxes && return 0
        xdotool mousemove 1275 795
        xdotool key Return
        sleep 0.6
    done
    fail "a message box stayed open"
    return 1
}
# The Edit and File menus' rows; a command that starts the engine anew brings a message box.
cut() { menu 83 98 && close_boxes; }
undo() { menu 83 41 && close_boxes; }
save() { menu 30 98 && close_boxes; }

# A drag that starts the engine anew brings a message box.
drag_closing() { drag "$@" && close_boxes; }

# launch NAME [DOCUMENT]: the program with a home of its own, its start's boxes closed.
launch() {
    local name=$1
    shift
    home="$work/$name"
    mkdir -p "$home"
    log="$work/$name.log"
    "$start" "$home" "$program" "$@" >"$log" 2>&1 &
    pid=$!
    until_true 90 grep -q "^RESCAN: end" "$log" || { fail "$name: the module scan did not end"; return 1; }
    close_boxes || return 1
    sleep 2
    close_boxes
}
finish_program() {
    stop "$pid" "$log" TERM
    pid=""
}

# The document's point (0, 0) on the screen, for the documents of this test (the view's centre
# (300, 300) at zoom 1): the structure view starts at x 270 under the 52-unit breadcrumb strip.
origin_x=334 origin_y=146
# select LEFT TOP: clicks the title above the box with its corner at that document point until
# the properties panel shows its title field.
select_box() {
    local end=$((SECONDS + 30))
    while ((SECONDS < end)); do
        xdotool mousemove $((origin_x + $1 + 20)) $((origin_y + $2 - 10)) click 1
        sleep 1
        shot selected && near selected 1170 57 $field && return 0
    done
    fail "a click on the title of the box at document ($1, $2) did not show it in the panel"
    keep selected
    return 1
}
# field_closed X Y: the panel's field ends at that point light, with no editor open in it.
field_closed() { shot field && near field "$1" "$2" $field; }
xdotool mousemove 1275 795

# ---- a rename and a value typed into the panel survive Undo of a Cut of another module
mkdir -p "$work/panel"
cp "$root/tests/frontend-juce/program/undo_panel.morvalent" "$work/panel/panel.morvalent"
if launch panel "$work/panel/panel.morvalent"; then
    failed=$failures
    select_box 200 0  # the filter, "LP One"
    # The panel: the title field, then the PINS rows Signal and Pitch.
    commit 1100 57 "LP Two"
    commit 1180 131 "4.5"
    select_box 0 0  # the oscillator
    cut
    undo
    save
    saved="$work/panel/panel.morvalent"
    until_true 20 grep -q 'name="LP Two"' "$saved"
    panel_kept "$saved"
    [ "$failures" -eq "$failed" ] || { shot panel && keep panel; grep -A4 '1 Pole LP" handle' "$saved" >&2; }
    finish_program
fi

# ---- in a never-saved design, the wire inside a container made in it survives Undo of a Cut
# place TEXT ROW X Y: after a search for TEXT, a double click on the browser row at height ROW
# takes the module up and a click on the canvas at (X, Y) puts it down.
place() {
    xdotool mousemove 100 38 click 1
    sleep 0.5
    xdotool key ctrl+a
    xdotool type --delay 60 "$1"
    sleep 2
    xdotool mousemove 160 "$2" click 1
    sleep 0.15
    xdotool click 1
    sleep 1.5
    xdotool mousemove "$3" "$4" click 1
    sleep 2
    close_boxes
}
/usr/bin/python3 "$portal" --uri "file://$work/never.morvalent" >"$work/portal.log" 2>&1 &
chooser=$!
rig_wait 10 grep -q ready "$work/portal.log" || fail "the fake file chooser did not start"
if launch never; then
    failed=$failures
    # Without a group a search for Container lists its row first; the others under their groups.
    place "1 khz" 69 400 300
    place "container" 59 600 300
    place "sound out" 69 800 300
    shot placed
    tone_out=$(first_on_line placed 440 520 306 $pin_dot) &&
        spare=$(first_on_line placed 590 620 318 $spare_dot) &&
        sound_in=$(first_on_line placed 790 830 306 $pin_dot) ||
        { fail "never: the three boxes are not where they were put"; keep placed; }
    if [ "$failures" -eq "$failed" ]; then
        drag_closing $((tone_out + 1)) 306 $((spare + 1)) 318
        # Inside: the container's structure, from its menu, zoomed out to its IO modules.
        xdotool mousemove 622 291 click 3
        sleep 1.5
        xdotool mousemove 688 484 click 1
        sleep 2
        xdotool mousemove 634 445
        xdotool keydown ctrl click 5 click 5 click 5 keyup ctrl
        sleep 1.5
        shot inside
        io_in=$(first_on_line inside 380 440 447 $pin_dot) &&
            io_out=$(first_on_line inside 860 900 447 $spare_dot) ||
            { fail "never: the container's IO modules are not shown zoomed out"; keep inside; }
    fi
    if [ "$failures" -eq "$failed" ]; then
        drag_closing $((io_in + 1)) 447 $((io_out + 1)) 447
        xdotool mousemove 298 37 click 1  # back to the top level's tab
        sleep 2
        shot outside
        box_out=$(first_on_line outside 640 720 330 $pin_dot) ||
            { fail "never: the container shows no output after the wire inside it"; keep outside; }
    fi
    if [ "$failures" -eq "$failed" ]; then
        drag_closing $((box_out + 1)) 330 $((sound_in + 1)) 306
        xdotool mousemove 819 290 click 1  # Sound Out's title
        sleep 1
        cut
        undo
        save
        saved="$work/never.morvalent"
        until_true 30 test -s "$saved" || fail "never: Save did not write $saved"
        inner_wire_kept "$saved"
        [ "$failures" -eq "$failed" ] || { cat "$saved" >&2; shot never && keep never; }
    fi
    finish_program
fi

# ---- after Undo of a Cut of the sound output, the tone plays again at once
mkdir -p "$work/tone"
cp "$root/tests/frontend-juce/program/undo_tone.morvalent" "$work/tone/tone.morvalent"
if launch tone "$work/tone/tone.morvalent"; then
    failed=$failures
    played() { record 1.5 before && tone_in before >/dev/null; }
    until_true 60 played || fail "tone: the 1 kHz tone does not play after the open"
    select_box 400 0  # Sound Out
    cut
    record 1.5 cut
    silence_in cut || fail "tone: the Cut of the sound output left sound playing"
    # The Undo from the menu, then the recording at once: the boxes of the engine's start wait.
    click_until_changed menu_open 83 13 1
    xdotool mousemove 123 41 click 1
    record 3 undone
    tone_in undone || fail "tone: no 1 kHz tone within 3 s of the Undo"
    [ "$failures" -eq "$failed" ] || { shot tone && keep tone; }
    close_boxes
    finish_program
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures undo check(s) failed" >&2
    exit 1
fi
echo "undo checks passed"
