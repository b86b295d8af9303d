#!/usr/bin/env bash
# The running program as the screen shows it: the browser, the canvas with its
# grid, the breadcrumb strip and a module box of a document; a module dragged
# from the browser and one double-clicked in it; the module picker opened on
# the canvas, filtered by typing and inserting the row clicked.
#
#   morvalent_screen_tests.sh PROGRAM SOURCE_ROOT SCREEN_PIXELS DOCUMENT_RUNNER
#
# Colours are checked at points computed from the window's layout, never whole
# images. On a failure the screen is kept as a PNG beside the test's output.
set -uo pipefail

program="$1"
root="$2"
pixels="$3"
runner="$4"
start="$root/tests/start_program.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"; declare -F rig_down >/dev/null && rig_down' EXIT

source "$root/tests/frontend-juce/program/program_helpers.sh"
program_x_server own

# ---- the document, written by the document code from a short hand-made one
home="$work/home"
mkdir -p "$home"
if ! "$start" "$home" "$runner" "$root/tests/frontend-juce/program/canvas.morvalent" --seconds 0.1 \
    --save "$home/canvas.morvalent" >"$work/runner.log" 2>&1; then
    cat "$work/runner.log" >&2
    echo "FAILED: the document runner did not write the fixture" >&2
    exit 1
fi

"$start" "$home" "$program" "$home/canvas.morvalent" >"$work/program.log" 2>&1 &
pid=$!
if ! wait_for_title "$pid" "canvas - Morvalent"; then
    fail "no window titled 'canvas - Morvalent'"
    stop "$pid" "$work/program.log"
    exit 1
fi

eval "$(xdotool getwindowgeometry --shell "$window_found")"
wx=$X wy=$Y wh=$HEIGHT

# colour X Y: "R G B" of one screen pixel.
colour() { "$pixels" at "$1" "$2"; }
# count X Y W H R G B [R G B ...]: pixels of the listed colours; other: of none of them.
count() { "$pixels" count "$@"; }
other() { "$pixels" other "$@"; }
grey() { [ "$(colour "$1" "$2")" = "$3 $3 $3" ]; }
at_least() { [ "$("${@:2}")" -ge "$1" ]; }
none() { [ "$("$@")" -eq 0 ]; }

# The content sits under the window's menu bar, 26 above the breadcrumb strip (find_strip).
if ! until_true 30 find_strip; then
    fail "no breadcrumb strip (sRGB 224 or 56) below the tab bar"
    "$pixels" png "$work/screen.png" && cp "$work/screen.png" "${TMPDIR:-/tmp}/morvalent_screen_failure.png"
    stop "$pid" "$work/program.log"
    exit 1
fi
content_top=$((strip_top - 26))
content_height=$((wy + wh - content_top))
strip=$(colour $((wx + 600)) "$strip_top")
strip=${strip%% *}

# The container view: (270, 26 + 52) in the content, 728 wide, above the 12-unit bar.
view_x=$((wx + 270)) view_y=$((strip_top + 52))
view_h=$((content_height - 26 - 52 - 12))
# The document is centred on (300, 300) at zoom 1; a half pixel rounds up.
origin_x=$((view_x + 364 - 300)) origin_y=$((view_y + (view_h + 1) / 2 - 300))
# doc X Y: the screen point of a document point.
doc_x() { echo $((origin_x + $1)); }
doc_y() { echo $((origin_y + $1)); }

# ---- what the first paint shows
[ "$(colour $((wx + 600)) $((strip_top + 51)))" = "$strip $strip $strip" ] &&
    ! grey $((wx + 600)) $((strip_top + 52)) "$strip" ||
    fail "the breadcrumb strip is not 52 pixels high"
grey $((wx + 5)) $((wy + wh - 20)) "$strip" ||
    fail "the browser's background at its bottom is $(colour $((wx + 5)) $((wy + wh - 20))), not the theme's $strip"
grey "$(doc_x 150)" "$(doc_y 306)" 172 || fail "the canvas at document (150, 306) is not sRGB 172"
grey "$(doc_x 156)" "$(doc_y 306)" 176 || fail "the grid line at document x 156 is not sRGB 176"
grey "$(doc_x 150)" "$(doc_y 312)" 176 || fail "the grid line at document y 312 is not sRGB 176"
grey "$(doc_x -20)" "$(doc_y 306)" 85 || fail "left of the document (x -20) is not the outside grey 85"
# The fixture's box has its top-left corner at the document origin.
until_true 20 at_least 30 count "$(doc_x 20)" "$(doc_y 0)" 40 1 124 124 124 ||
    fail "no module box outline (sRGB 124) along document y 0"
none count "$(doc_x 20)" "$(doc_y -1)" 40 1 124 124 124 ||
    fail "the module box outline reaches above document y 0"

selected="30 144 255"  # a new module is selected, outlined in this blue
# inserted X Y: a selected box appears near the screen point (30 s at most).
inserted() { until_true 30 at_least 20 count $(($1 - 15)) $(($2 - 15)) 60 60 $selected; }
# bare X Y: nothing but canvas and grid around the point.
bare() { none other $(($1 - 15)) $(($2 - 15)) 60 60 172 172 172 176 176 176; }

# wire_to_spare: in the window $window_found showing container_wire.morvalent (the oscillator at
# the origin, the container at (300, 0)), drags from the oscillator's output onto the container's
# spare and saves. The oscillator's right edge is the last outline pixel along its box's top edge;
# its visible rows are Pitch, Pulse Width, Waveform, then Audio Out (row 3, centre 41.5). The
# container shows Visible, then its spare (row 1, centre 17.5), on its left edge.
wire_to_spare() {
    eval "$(xdotool getwindowgeometry --shell "$window_found")"
    wx=$X wy=$Y wh=$HEIGHT
    find_strip
    content_top=$((strip_top - 26))
    content_height=$((wy + wh - content_top))
    view_x=$((wx + 270)) view_y=$((strip_top + 52))
    view_h=$((content_height - 26 - 52 - 12))
    origin_x=$((view_x + 364 - 300)) origin_y=$((view_y + (view_h + 1) / 2 - 300))
    local right_edge="" x line i=0 points=()
    find_right_edge() {
        points=() i=0 right_edge=""
        for ((x = 0; x < 250; x++)); do points+=("$(doc_x "$x")" "$(doc_y 0)"); done
        while read -r line; do
            [ "$line" = "124 124 124" ] && right_edge=$i
            i=$((i + 1))
        done < <("$pixels" at "${points[@]}")
        [ -n "$right_edge" ]
    }
    if ! until_true 20 find_right_edge; then
        fail "no outline of the oscillator's box along document y 0"
        return
    fi
    local from_x from_y to_x to_y step
    from_x=$(doc_x $((right_edge + 3))) from_y=$(doc_y 41)
    to_x=$(doc_x 297) to_y=$(doc_y 18)
    xdotool mousemove "$from_x" "$from_y" mousedown 1
    sleep 0.3
    for step in 1 2 3 4 5 6; do
        xdotool mousemove $((from_x + (to_x - from_x) * step / 6)) $((from_y + (to_y - from_y) * step / 6))
        sleep 0.1
    done
    xdotool mouseup 1
    sleep 0.5
    # Saved from the keyboard once the canvas has it; asked again until the file has the wire.
    xdotool mousemove "$(doc_x 200)" "$(doc_y 250)" click 1
    saved_wire() {
        grep -Eq '<line[^>]*(fMod="8"[^>]*tMod="9"|fMod="9"[^>]*tMod="8")' "$home/container_wire.morvalent" && return 0
        xdotool key ctrl+s
        return 1
    }
    until_true 30 saved_wire ||
        fail "a wire dragged from the oscillator's output onto the container's spare is not in the saved document"
    grep -q 'tiedtomod="9"' "$home/container_wire.morvalent" ||
        fail "the saved container holds no IO pin tied to its new outer pin"
}

# ---- one browser row: type a unique name into the search box
row_x=$((wx + 160)) row_y=$((content_top + 24 + 17))  # the list's first row under its group heading
# The list is rebuilt after the typing: one row left, none below it. Keys typed before a loaded
# program has taken the click that focuses the box go elsewhere, so the search is typed again
# (over what the box holds) until the list shows it.
one_row() { until_true 3 none other $((wx + 128)) $((row_y + 9)) 110 24 "$strip" "$strip" "$strip"; }
search() {
    xdotool mousemove $((wx + 100)) $((content_top + 12)) click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 40 "1 pole lp"
    one_row
}
until_true 60 search || fail "the search '1 pole lp' left more than one row in the browser"

# Dragged onto the canvas: a box where it is let go.
drop_x=$(doc_x 100) drop_y=$(doc_y 400)
bare "$drop_x" "$drop_y" || fail "the canvas around the drop point is not bare before the drag"
xdotool mousemove "$row_x" "$row_y" mousedown 1
sleep 0.3
for step in 1 2 3 4; do
    xdotool mousemove $((row_x + (drop_x - row_x) * step / 4)) $((row_y + (drop_y - row_y) * step / 4))
    sleep 0.1
done
xdotool mouseup 1
inserted "$drop_x" "$drop_y" || fail "a browser row dragged to document (100, 400) inserted no box there"

# Double-clicked: a box at the view's centre, document (300, 300).
centre_x=$(doc_x 300) centre_y=$(doc_y 300)
bare "$centre_x" "$centre_y" || fail "the canvas around the view centre is not bare before the double click"
xdotool mousemove "$row_x" "$row_y" click --repeat 2 --delay 80 1
inserted "$centre_x" "$centre_y" || fail "a double click on a browser row inserted no box at the view centre"

# ---- the module picker: a double click on empty canvas opens it (100 by 80, black at 0.75)
pick_x=$(doc_x 450) pick_y=$(doc_y 150)
# Rows 2 to 4, below the descenders of row 1.
picker_rows() { other $((pick_x + 2)) $((pick_y + 39)) 96 33 43 43 43 44 44 44; }
# The two clicks of a double click are sent 80 ms apart; on a loaded machine the sender can
# wake too late for them to count as one double click, so it is sent again, five times at most.
picker_shows() { until_true 10 at_least 300 count $((pick_x + 5)) $((pick_y + 72)) 90 8 43 43 43 44 44 44; }
for _ in 1 2 3 4 5; do
    xdotool mousemove "$pick_x" "$pick_y" click --repeat 2 --delay 80 1
    picker_shows && break
done
if picker_shows; then
    at_least 1 picker_rows || fail "the new picker lists fewer than three modules"
    xdotool type --delay 80 osc
    until_true 30 none picker_rows || fail "typing 'osc' left more than two rows in the picker"
    at_least 1 other $((pick_x + 2)) $((pick_y + 12)) 96 12 43 43 43 44 44 44 ||
        fail "typing 'osc' left no first row in the picker"
    # A move picks the hovered row (the first), a press inserts it there. The press is made once
    # the row shows its hover (orange, sRGB 255 165 0): on a loaded machine a press that came
    # before the picker took the move closed it with nothing inserted. While it stays open, the
    # move and the press are made again.
    click_first_row() { click_first_picker_row "$pick_x" "$pick_y"; }
    picker_open() { at_least 300 count $((pick_x + 5)) $((pick_y + 72)) 90 8 43 43 43 44 44 44; }
    placed() { at_least 20 count $((pick_x + 5)) $((pick_y + 3)) 60 60 $selected; }
    click_first_row
    for _ in 1 2 3 4 5; do
        until_true 10 placed && break
        picker_open || break
        click_first_row
    done
    inserted $((pick_x + 20)) $((pick_y + 18)) || fail "a click on the picker's first row inserted no box there"
    none count $((pick_x + 2)) $((pick_y + 40)) 12 38 43 43 43 44 44 44 || fail "the picker stayed open after the insert"
else
    fail "a double click on empty canvas opened no module picker"
fi

if [ "$failures" -ne 0 ]; then
    "$pixels" png "$work/screen.png" && cp "$work/screen.png" "${TMPDIR:-/tmp}/morvalent_screen_failure.png" &&
        echo "the screen is in ${TMPDIR:-/tmp}/morvalent_screen_failure.png" >&2
fi
stop "$pid" "$work/program.log"

# ---- a wire from an oscillator's output onto a container's spare, in a document of its own
if "$start" "$home" "$runner" "$root/tests/frontend-juce/program/container_wire.morvalent" --seconds 0.1 \
    --save "$home/container_wire.morvalent" >"$work/runner.log" 2>&1; then
    "$start" "$home" "$program" "$home/container_wire.morvalent" >"$work/program2.log" 2>&1 &
    pid=$!
    if wait_for_title "$pid" "container_wire - Morvalent" && until_true 30 find_strip; then
        wire_to_spare
    else
        fail "no window titled 'container_wire - Morvalent' with its breadcrumb strip"
    fi
    if [ "$failures" -ne 0 ]; then
        "$pixels" png "$work/screen.png" && cp "$work/screen.png" "${TMPDIR:-/tmp}/morvalent_screen_failure.png"
    fi
    stop "$pid" "$work/program2.log"
else
    cat "$work/runner.log" >&2
    fail "the document runner did not write the wiring fixture"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures screen check(s) failed" >&2
    exit 1
fi
echo "screen checks passed"
