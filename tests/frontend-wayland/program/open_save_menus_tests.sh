#!/usr/bin/env bash
# The Wayland program as a new user meets it, on Weston with a real seat (weston_seat.sh), the
# rig's sound server and bus, the fake portal's file chooser, and a fresh home.
#
#   open_save_menus_tests.sh PROGRAM SOURCE_ROOT
#
# Starts with files that are no project (empty, a truncated project, a binary file, a project
# without its extension): once the failure's box is answered the window shows a new document,
# and File > Exit ends the program with status 0. Then one run with the tone document: the
# View menu's and the canvas menu's texts each keep to their row; "moog" in the search box
# still filters the module list after File > New and File > Open; Save As of a name without
# extension writes "<name>.morvalent", the chooser starting at the document's folder and name,
# and File > Open reads that file again under its title; a failed File > Open leaves a new
# document.
set -uo pipefail

program="$1"
root="$2"
source "$root/tests/frontend-wayland/program/weston_seat.sh"
seat_test_begin
seat_weston

home="$work/home"
mkdir -p "$home"
tone="$home/tone.morvalent"
cp "$root/tests/fixtures/one_khz_tone.morvalent" "$tone"

# chooser_answers URI: a fresh fake file chooser that answers every request with URI.
chooser_answers() {
    [ -n "$chooser" ] && kill "$chooser" 2>/dev/null && wait "$chooser" 2>/dev/null
    /usr/bin/python3 "$portal" --uri "$1" >"$work/portal.log" 2>&1 &
    chooser=$!
    rig_wait 10 grep -q ready "$work/portal.log" || fail "the fake file chooser did not start"
}

# exit_by_menu LOG: File > Exit ends the program within 60 s, with status 0.
exit_by_menu() {
    local end=$((SECONDS + 60)) rc
    menu 30 156
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < end)); do sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
        fail "File > Exit did not end the program within 60 s ($1)"
        stop "$pid" "$1" TERM
    else
        wait "$pid"
        rc=$?
        [ "$rc" -eq 0 ] || { fail "after File > Exit the program ended with $rc ($1)"; tail -20 "$1" >&2; }
    fi
    pid=""
}

# answered_then_blank NAME SECONDS: Return answers the box on the screen; then the window
# shows its menu strip and a new document within SECONDS.
answered_then_blank() {
    local end=$((SECONDS + $2))
    xdotool key Return
    until steady "$1" menu_strip "$1" && blank_document "$1"; do
        if ((SECONDS >= end)); then
            keep "$1"
            return 1
        fi
        sleep 0.5
    done
}
# A message box covers the window (the kiosk shell shows it full-screen).
boxed() { none count "$1" 0 0 1280 26 118 121 127 2; }

# ---- starts with files that are no project
printf '' >"$home/empty.morvalent"
head -c "$(($(wc -c <"$tone") / 2))" "$tone" >"$home/truncated.morvalent"
head -c 4096 "$program" >"$home/binary.morvalent"
cp "$tone" "$home/tone"
for file in empty.morvalent truncated.morvalent binary.morvalent tone; do
    name="start_${file%.morvalent}"
    log="$work/$name.log"
    "$start" "$home" "$program" "$home/$file" >"$log" 2>&1 &
    pid=$!
    # Its box and the MIDI ones are answered before the window counts as shown.
    if first_paint "$log" "$pid" "$name" blank_document "$name"; then
        grep -aqF "$home/$file: " "$log" || fail "start with $file: the open did not fail: $(tail -3 "$log")"
        exit_by_menu "$log"
    else
        fail "start with $file: no menu strip and new document after its boxes"
    fi
    pid=""
done

# ---- one run with the tone document; the protocol log names the window's titles
log="$work/program.log"
"$start" "$home" env WAYLAND_DEBUG=client "$program" "$tone" >"$log" 2>&1 &
pid=$!
first_paint "$log" "$pid" first boxes first 0 || exit 1

# ---- the menus: every text keeps to its row
# popup_reads NAME X Y W H: the menu (background 111 114 120) in that rectangle of the screen;
# its widest text reaches the text column's right end (22 before the menu's), and no text lies
# in its bottom margin, where a last row that wrapped would go. Text is whatever is brighter
# than a separator (about 135): enabled (about 247), greyed (about 180), and their edges.
popup_reads() {
    local left top right bottom ink_right ink_bottom
    read -r left top right bottom < <(bounds "$1" "$2" "$3" "$4" "$5" 111 114 120 2)
    if [ "$left" = none ]; then
        fail "$1: no menu on the screen"
        keep "$1"
        return
    fi
    read -r _ _ ink_right ink_bottom < <(bounds "$1" $((left + 26)) $((top + 4)) $((right - left - 47)) \
        $((bottom - top - 4)) 200 200 200 55)
    if [ -z "${ink_bottom:-}" ] || ((ink_right < right - 28 || ink_bottom > bottom - 4)); then
        fail "$1: the menu at $left $top $right $bottom has its text within $ink_right $ink_bottom"
        keep "$1"
    fi
}
menu_gone() { none count "$1" "${@:2}" 111 114 120 2; }
# A press on the properties panel closes the menu and reaches nothing else.
click_until_changed view_menu 140 13 1 && popup_reads view_menu 100 26 400 200
click 1100 700
shown view_closed menu_gone view_closed 100 26 400 200 || fail "the View menu did not close"
click_until_changed canvas_menu 610 500 3 && popup_reads canvas_menu 560 450 400 340
click 1100 700
shown canvas_closed menu_gone canvas_closed 560 450 400 340 || fail "the canvas menu did not close"

# ---- the search box: "moog" filters the list, and still does after New and Open
# The list column (x 129 to 245 below the search box) on its background.
list_ink() { other "$1" 129 52 116 748 224 224 224 8; }
all_modules=$(list_ink first)
click 130 38
xdotool type --delay 100 moog
xdotool key Return
searched() { [ "$(list_ink "$1")" -lt $((all_modules / 5)) ] && ! placeholder "$1"; }
shown searched searched searched || fail "'moog' in the search box did not shorten the module list"
moog=$(list_ink searched)

# ---- Save As with a name without extension
chooser_answers "file://$home/my%20s%C3%B6ng%20%E2%82%AC"
menu 30 123
rig_wait 30 test -s "$home/my söng €.morvalent" || fail "Save As did not write 'my söng €.morvalent'"
[ -e "$home/my söng €" ] && fail "Save As wrote the name without its extension"
grep -aq '"method":"SaveFile"' "$work/portal.log" || fail "Save As did not ask the portal's file chooser"
grep -aqF '["current_name","s","tone.morvalent"]' "$work/portal.log" ||
    fail "the save chooser did not start at the document's name: $(tail -1 "$work/portal.log")"
folder_bytes=$(printf '%s' "$home" | od -An -tu1 | tr -s ' \n' ',' | sed 's/^,//; s/,$//')
grep -aqF "[\"current_folder\",\"ay\",[$folder_bytes,0]]" "$work/portal.log" ||
    fail "the save chooser did not start in the document's folder: $(tail -1 "$work/portal.log")"

# ---- File > New, then File > Open of the saved file: its boxes and its title again
menu 30 42
shown fresh blank_document fresh || fail "File > New gave no new document"
searched fresh || fail "after File > New the module list no longer shows what matches 'moog'"
titles=$(wc -l <"$log")
chooser_answers "file://$home/my%20s%C3%B6ng%20%E2%82%AC.morvalent"
menu 30 66
shown reopened boxes reopened 0 || fail "File > Open did not open 'my söng €.morvalent'"
tail -n +"$((titles + 1))" "$log" | grep -aqF 'set_title("my söng € - Morvalent")' ||
    fail "the opened document's window is not titled 'my söng € - Morvalent'"
after_open=$(list_ink reopened)
{ [ "$after_open" -le $((moog + moog / 4)) ] && ! placeholder reopened; } ||
    fail "after File > Open the list shows $after_open ink where 'moog' showed $moog"

# ---- a failed File > Open: its box, then a new document
chooser_answers "file://$home/empty.morvalent"
menu 30 66
shown failure_box boxed failure_box || fail "a failed File > Open showed no box"
answered_then_blank failed_open 20 || fail "20 s after the failed File > Open's box no menu strip and new document"
grep -aqF "$home/empty.morvalent: " "$log" || fail "File > Open of the empty file did not fail"
exit_by_menu "$log"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "open, save and menu checks passed"
