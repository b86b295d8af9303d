#!/usr/bin/env bash
# Undo in the running program, through the keyboard, the mouse and the properties panel,
# judged by the file saved afterwards and the sound the sink plays:
#   - a rename and a value typed into the panel survive Undo of a later Cut;
#   - in a never-saved design, a wire inside a container made in it survives Undo of a Cut;
#   - after Undo of a Cut of the sound output, the tone plays again without a key press;
#   - Move to Back, which records no step, survives Undo of a Paste from the canvas's menu.
#
#   undo_program_tests.sh PROGRAM SOURCE_ROOT SCREEN_PIXELS
#
# Starts the rig's X server and sound server of its own; skips (77) without them.
set -uo pipefail

program="$1"
root="$2"
pixels="$3"
start="$root/tests/start_program.sh"

for tool in xdotool Xvfb pw-record; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: no $tool" >&2
        exit 77
    fi
done
source "$root/tests/frontend-juce/program/program_helpers.sh"
source "$root/tests/frontend-juce/program/undo_stories.sh"
work="$(mktemp -d)"
pid=""
finish() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
    declare -F rig_down >/dev/null && rig_down
}
trap finish EXIT
source "$root/tests/rig.sh"
rig_up x11 audio || exit 1
# The program plays through ALSA's PipeWire plug-in, which is unloaded before the program ends: what it
# leaves behind is known by libasound's frames below it, which only the full unwinder finds.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}fast_unwind_on_malloc=0"

# The save chooser's stand-in: answers the path in $work/answer.
mkdir -p "$work/bin"
cat >"$work/bin/zenity" <<EOF
#!/bin/sh
cat "$work/answer"
EOF
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"

colour() { "$pixels" at "$1" "$2"; }
field="224 224 224"  # a text field of the properties panel
keep() {
    "$pixels" png "$work/screen.png" && cp "$work/screen.png" "${TMPDIR:-/tmp}/morvalent_undo_$1.png" &&
        echo "the screen is in ${TMPDIR:-/tmp}/morvalent_undo_$1.png" >&2
}

# launch NAME TITLE [DOCUMENT]: the program with a home of its own, once its module scan is done.
launch() {
    local name=$1 title=$2
    shift 2
    home="$work/$name"
    mkdir -p "$home"
    log="$work/$name.log"
    "$start" "$home" "$program" "$@" >"$log" 2>&1 &
    pid=$!
    wait_for_title "$pid" "$title" || { fail "$name: no window titled '$title'"; return 1; }
    until_true 90 grep -q "^RESCAN: end" "$log" || { fail "$name: the module scan did not end"; return 1; }
    # The window lays out its view after the scan; keys and clicks before it are lost.
    sleep 3
    eval "$(xdotool getwindowgeometry --shell "$window_found")"
    wx=$X wy=$Y wh=$HEIGHT
    find_view
}
finish_program() {
    stop "$pid" "$log"
    pid=""
}

# The container view: 728 wide from x 270, under the 52-unit breadcrumb strip, whose top lies
# 26 below the tab bar, above the 12-unit scroll bar; at zoom 1 with the centre (300, 300).
find_view() {
    local y points=() line i=0
    strip_top=""
    for ((y = wy; y < wy + 120; y++)); do points+=($((wx + 600)) "$y"); done
    while read -r line; do
        if [ "$line" = "224 224 224" ] || [ "$line" = "56 56 56" ]; then
            strip_top=$((wy + i))
            break
        fi
        i=$((i + 1))
    done < <("$pixels" at "${points[@]}")
    [ -n "$strip_top" ] || strip_top=$((wy + 50))
    view_x=$((wx + 270)) view_y=$((strip_top + 52))
    view_h=$((wy + wh - strip_top + 26 - 26 - 52 - 12))
    origin_x=$((view_x + 364 - 300)) origin_y=$((view_y + (view_h + 1) / 2 - 300))
}
doc_x() { echo $((origin_x + $1)); }
doc_y() { echo $((origin_y + $1)); }
# click_title LEFT TOP: a click on the title above the box with its corner at that document point.
click_title() { xdotool mousemove $(($(doc_x "$1") + 20)) $(($(doc_y "$2") - 10)) click 1; sleep 0.5; }
# select LEFT TOP: clicks the box's title until the properties panel shows its title field (a
# loaded machine lays the view out late, and a click before that selects nothing).
select_box() {
    local end=$((SECONDS + 30))
    while ((SECONDS < end)); do
        click_title "$1" "$2"
        until_true 3 eval '[ "$(colour $((wx + 1170)) $((wy + 56)))" = "$field" ]' && return 0
    done
    fail "a click on the title of the box at document ($1, $2) did not show it in the panel"
    return 1
}

# first_on_line X0 X1 Y R G B: the first x from X0 to X1 on row Y of that colour; fails without one.
first_on_line() {
    local x points=() line i=0
    for ((x = $1; x <= $2; x++)); do points+=("$x" "$3"); done
    while read -r line; do
        if [ "$line" = "$4 $5 $6" ]; then
            echo $(($1 + i))
            return 0
        fi
        i=$((i + 1))
    done < <("$pixels" at "${points[@]}")
    return 1
}
pin_dot="0 68 255"  # a pin's dot in the structure view
spare_dot="255 255 255"

# field_closed X Y: the panel's field ends at that point light, with no editor open in it.
field_closed() { [ "$(colour "$1" "$2")" = "$field" ]; }
keys() { xdotool key "$@"; sleep 1; }
# menu_showing X Y: the canvas's menu, its rows on their dark ground, below and right of that point.
menu_showing() { [ "$("$pixels" count "$1" "$2" 180 180 50 62 68)" -ge 5000 ]; }
# menu_keys X Y KEY...: the canvas's menu at that point, its row chosen with the keys (a key sent to
# a menu that has only just shown can be lost, so they go a moment after it shows).
menu_keys() {
    local x=$1 y=$2
    shift 2
    xdotool mousemove "$x" "$y" click 3
    until_true 10 menu_showing "$x" "$y" || { fail "no canvas menu at ($x, $y)"; return 1; }
    sleep 0.5
    xdotool key --delay 150 "$@"
    until_true 10 eval '! menu_showing "$x" "$y"' || { fail "the canvas menu stayed open after $*"; xdotool key Escape; }
    sleep 1
}
# pasted_nothing: the canvas around document point (250, 250) shows only its background and grid.
pasted_nothing() {
    [ "$("$pixels" other "$(doc_x 150)" "$(doc_y 175)" 200 150 172 172 172 176 176 176)" -lt 50 ]
}
# module_order FILE: the kinds of the top level's modules, in the file's order.
module_order() {
    /usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E
print(",".join(m.get("type") for m in E.parse(sys.argv[1]).getroot().findall("master_container/modules/module")))' "$1"
}
# ---- a rename and a value typed into the panel survive Undo of a Cut of another module
mkdir -p "$work/panel"
cp "$root/tests/frontend-juce/program/undo_panel.morvalent" "$work/panel/panel.morvalent"
if launch panel "panel - Morvalent" "$work/panel/panel.morvalent"; then
    failed=$failures
    select_box 200 0  # the filter, "LP One"
    # The panel: the title field, then the PINS rows Signal and Pitch.
    commit $((wx + 1100)) $((wy + 56)) "LP Two"
    commit $((wx + 1180)) $((wy + 128)) "4.5"
    select_box 0 0  # the oscillator
    keys ctrl+x
    keys ctrl+z
    keys ctrl+s
    saved="$work/panel/panel.morvalent"
    panel_kept "$saved"
    [ "$failures" -eq "$failed" ] || { keep panel; grep -A4 '1 Pole LP" handle' "$saved" >&2; }
    finish_program
fi

# ---- Move to Back records no step: Undo of a Paste from the canvas's menu keeps it
mkdir -p "$work/menu"
cp "$root/tests/frontend-juce/program/undo_panel.morvalent" "$work/menu/menu.morvalent"
if launch menu "menu - Morvalent" "$work/menu/menu.morvalent"; then
    failed=$failures
    select_box 0 0  # the oscillator
    keys ctrl+c
    # Cut, Copy, Paste, Delete, Delete (keep wires), then Arrange > Move to Back.
    menu_keys "$(doc_x 50)" "$(doc_y 30)" Down Down Down Down Down Down Right Down Return
    until_true 10 pasted_nothing || fail "menu: the canvas around (250, 250) is not empty before the Paste"
    # Cut, Copy, Paste on the empty canvas's menu.
    menu_keys "$(doc_x 250)" "$(doc_y 250)" Down Down Down Return
    until_true 10 eval '! pasted_nothing' || fail "menu: the canvas menu's Paste showed no box"
    keys ctrl+z
    keys ctrl+s
    order=$(module_order "$work/menu/menu.morvalent")
    [ "$order" = "1 Pole LP,Sound Out,Oscillator" ] ||
        fail "menu: after Undo of the Paste the modules are $order, not the order Move to Back left"
    [ "$failures" -eq "$failed" ] || keep menu_paste
    finish_program
fi

# ---- in a never-saved design, the wire inside a container made in it survives Undo of a Cut
# drop TEXT ROW X Y: the browser row at height ROW after a search for TEXT, dragged to (X, Y).
drop() {
    xdotool mousemove $((wx + 100)) $((wy + 36)) click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 40 "$1"
    sleep 1.5
    drag $((wx + 160)) $((wy + $2)) "$3" "$4"
}
echo "$work/never" >"$work/answer"
if launch never "Morvalent"; then
    failed=$failures
    # Without a group a search for Container lists its row first; the others under their groups.
    drop "1 khz" 71 $((wx + 400)) $((wy + 300))
    drop "container" 55 $((wx + 600)) $((wy + 300))
    drop "sound out" 65 $((wx + 800)) $((wy + 300))
    row1=$((wy + 306)) row2=$((wy + 318))
    tone_out=$(first_on_line $((wx + 440)) $((wx + 520)) "$row1" $pin_dot) && \
        spare=$(first_on_line $((wx + 590)) $((wx + 620)) "$row2" $spare_dot) && \
        sound_in=$(first_on_line $((wx + 790)) $((wx + 830)) "$row1" $pin_dot) ||
        fail "never: the three boxes are not where they were dropped"
    if [ "$failures" -eq "$failed" ]; then
        drag $((tone_out + 2)) "$row1" $((spare + 2)) "$row2"
        # Inside: the container's structure, from its menu, zoomed out to its IO modules.
        xdotool mousemove $((wx + 622)) $((wy + 292)) click 3
        sleep 1.5
        xdotool mousemove $((wx + 680)) $((wy + 489)) click 1
        sleep 2
        xdotool mousemove $((wx + 634)) $((wy + 445))
        xdotool keydown ctrl click 5 click 5 click 5 keyup ctrl
        sleep 1.5
        io_in=$(first_on_line $((wx + 380)) $((wx + 440)) $((wy + 448)) $pin_dot) &&
            io_out=$(first_on_line $((wx + 860)) $((wx + 900)) $((wy + 448)) $spare_dot) ||
            fail "never: the container's IO modules are not shown zoomed out"
    fi
    if [ "$failures" -eq "$failed" ]; then
        drag $((io_in + 1)) $((wy + 448)) $((io_out + 1)) $((wy + 448))
        xdotool mousemove $((wx + 301)) $((wy + 37)) click 1  # back to the top level's tab
        sleep 2
        box_out=$(first_on_line $((wx + 640)) $((wx + 720)) $((wy + 330)) $pin_dot) ||
            fail "never: the container shows no output after the wire inside it"
    fi
    if [ "$failures" -eq "$failed" ]; then
        drag $((box_out + 2)) $((wy + 330)) $((sound_in + 2)) "$row1"
        xdotool mousemove $((wx + 819)) $((wy + 291)) click 1  # Sound Out's title
        sleep 0.5
        keys ctrl+x
        keys ctrl+z
        keys ctrl+s
        saved="$work/never.morvalent"
        until_true 20 test -s "$saved" || fail "never: Save did not write $saved"
        inner_wire_kept "$saved"
        [ "$failures" -eq "$failed" ] || cat "$saved" >&2
    fi
    [ "$failures" -eq "$failed" ] || keep never
    finish_program
fi

# ---- after Undo of a Cut of the sound output, the tone plays again at once
mkdir -p "$work/tone"
cp "$root/tests/frontend-juce/program/undo_tone.morvalent" "$work/tone/tone.morvalent"
if launch tone "tone - Morvalent" "$work/tone/tone.morvalent"; then
    failed=$failures
    played() { record 1.5 before && tone_in before >/dev/null; }
    until_true 60 played || fail "tone: the 1 kHz tone does not play after the open"
    select_box 400 0  # Sound Out
    keys ctrl+x
    record 1.5 cut
    silence_in cut || fail "tone: the Cut of the sound output left sound playing"
    xdotool key ctrl+z
    record 3 undone
    tone_in undone || fail "tone: no 1 kHz tone within 3 s of the Undo"
    [ "$failures" -eq "$failed" ] || keep tone
    finish_program
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures undo check(s) failed" >&2
    exit 1
fi
echo "undo checks passed"
