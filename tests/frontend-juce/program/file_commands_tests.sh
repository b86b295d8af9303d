#!/usr/bin/env bash
# The running program's file commands under X: the save question before
# quitting (a termination signal and the window's close request), its answers,
# Open, New and Save As through a stand-in zenity, and the saved project files.
#
#   file_commands_tests.sh PROGRAM SOURCE_ROOT CLOSE_WINDOW SCREEN_PIXELS
#
# CLOSE_WINDOW sends a window WM_DELETE_WINDOW, as a window manager would;
# SCREEN_PIXELS reads the screen (tests/frontend-juce/program/screen_pixels.cpp).
# Uses $DISPLAY when set, else starts the rig's X server; skips (77) without one.
set -uo pipefail

program="$1"
root="$2"
close_window="$3"
pixels="$4"
start="$root/tests/start_program.sh"

if ! command -v python3 >/dev/null 2>&1; then
    echo "SKIPPED: no python3: the file command tests need it" >&2
    exit 77
fi
source "$root/tests/frontend-juce/program/program_helpers.sh"
program_x_server

work="$(mktemp -d)"
trap 'rm -rf "$work"; declare -F rig_down >/dev/null && rig_down' EXIT

# The stand-in chooser: logs its arguments and answers the path in $work/answer, or cancels.
mkdir -p "$work/bin"
cat >"$work/bin/zenity" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$work/chooser.log"
answer="\$(cat "$work/answer" 2>/dev/null)"
[ -n "\$answer" ] || exit 1
echo "\$answer"
EOF
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"

pid="" window="" log=""

# launch NAME [ARGUMENTS...]: starts the program with its own home; sets pid, window, log.
launch() {
    local name=$1 end=$((SECONDS + 60))
    shift
    mkdir -p "$work/$name"
    log="$work/$name.log"
    "$start" "$work/$name" "$program" "$@" >"$log" 2>&1 &
    pid=$!
    window=""
    while ((SECONDS < end)) && [ -z "$window" ]; do
        window="$(xdotool search --all --onlyvisible --pid "$pid" --name Morvalent 2>/dev/null | head -n 1)"
        kill -0 "$pid" 2>/dev/null || break
        [ -n "$window" ] || sleep 0.2
    done
    [ -n "$window" ] || fail "$name: no window"
    # The window shows before start-up ends; keys sent earlier are lost. The module scan is its longest step.
    while ((SECONDS < end)) && ! grep -q "^RESCAN: end" "$log" && kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
    sleep 3
}

# window_titled TITLE: the main window's title becomes TITLE within 30 s.
window_titled() {
    local end=$((SECONDS + 30))
    while ((SECONDS < end)); do
        title_is "$1" && return 0
        sleep 0.2
    done
    return 1
}

# question [SECONDS]: the id of the save question's window (titled "Morvalent", not the main
# window) once it shows, within SECONDS (30 by default).
question() {
    local end=$((SECONDS + ${1:-30})) candidate
    while ((SECONDS < end)); do
        for candidate in $(xdotool search --all --onlyvisible --pid "$pid" --name '^Morvalent$' 2>/dev/null); do
            [ "$candidate" != "$window" ] && echo "$candidate" && return 0
        done
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# no_question: true when no question shows for 2 s.
no_question() {
    ! question 2 >/dev/null
}

# answer KEY: answers the question with KEY (s Save, d Don't Save, Escape Cancel) until it
# closes. A key may come before the new window has the keyboard and be lost, so after two
# presses the button is clicked instead, found in the window's geometry: the three buttons
# stand side by side in its bottom row.
answer() {
    local asked end=$((SECONDS + 30)) tries=0 i at geometry width height
    asked="$(question)" || { fail "no save question to answer with $1"; return 1; }
    case $1 in
    s) at=215 ;;
    d) at=483 ;;
    *) at=766 ;;
    esac
    while ((SECONDS < end)); do
        if ((tries < 2)); then
            xdotool windowfocus --sync "$asked" 2>/dev/null
            xdotool key --window "$asked" "$1" 2>/dev/null
        else
            geometry="$(xdotool getwindowgeometry --shell "$asked" 2>/dev/null)" || return 0
            width="$(sed -n 's/^WIDTH=//p' <<<"$geometry")" height="$(sed -n 's/^HEIGHT=//p' <<<"$geometry")"
            xdotool mousemove --window "$asked" $((width * at / 1000)) $((height - 38)) click 1
        fi
        tries=$((tries + 1))
        for i in 1 2 3 4 5 6 7 8 9 10; do
            xdotool getwindowname "$asked" >/dev/null 2>&1 || return 0
            sleep 0.2
        done
    done
    fail "the save question did not close on $1"
    return 1
}

# press_until CONDITION KEY...: shortcuts to the main window, after a click on an empty part of
# the canvas gives it the keyboard, pressed again every 3 s until CONDITION (a command) holds.
# A press that lands before the window has the keyboard is lost; a second one while a question
# or chooser is open is ignored by the program.
press_until() {
    local condition=$1 end=$((SECONDS + 30)) i
    shift
    while ((SECONDS < end)); do
        xdotool windowfocus --sync "$window" 2>/dev/null
        xdotool mousemove 400 300 click 1
        sleep 0.3
        xdotool key "$@"
        for i in 1 2 3 4 5 6 7 8 9 10; do
            eval "$condition" && return 0
            sleep 0.3
        done
    done
    return 1
}

title_is() {
    [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$1" ]
}

# drag_module: drags the first oscillator of tone.morvalent, an edit that marks the document modified.
drag_module() {
    xdotool mousemove 680 436 mousedown 1
    sleep 0.3
    xdotool mousemove 660 450
    sleep 0.2
    xdotool mousemove 600 560
    sleep 0.3
    xdotool mouseup 1
}
# canvas_pixels: how many of the 70 x 70 pixels of the module box's body, where the drag
# starts, show the canvas (sRGB 172, grid 176).
canvas_pixels() {
    "$pixels" count 640 455 70 70 172 172 172 176 176 176
}
# module_moved: the box's body shows the canvas: the program took the drag, so its document
# is modified.
module_moved() {
    [ "$(canvas_pixels)" -ge 4000 ]
}
# move_module: once the box shows (an opened document's view can come after its title), drags
# it down and left until the screen shows it moved. On a loaded machine a drag can come before
# the view takes input; a drag that comes late starts on the empty canvas the second time and
# changes nothing.
move_module() {
    local end=$((SECONDS + 60)) shown
    while (($(canvas_pixels) > 1000)); do
        ((SECONDS < end)) || { fail "the module box does not show where the drag starts"; return 1; }
        sleep 0.2
    done
    while ((SECONDS < end)); do
        drag_module
        shown=$((SECONDS + 5))
        while ((SECONDS < shown)); do
            module_moved && return 0
            sleep 0.2
        done
    done
    fail "the module box did not move: the document is not modified"
    return 1
}

# ended [SECONDS]: the program exits with 0 within the time (60 s by default).
ended() {
    local end=$((SECONDS + ${1:-60})) rc
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < end)); do sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
        return 1
    fi
    wait "$pid"
    rc=$?
    if [ "$rc" -ne 0 ]; then
        fail "the program ended with $rc"
        tail -20 "$log" >&2
    fi
    return 0
}

# running: the program still runs a few seconds later.
running() {
    sleep 2
    kill -0 "$pid" 2>/dev/null
}

# finish: ends a program a check left running.
finish() {
    kill -0 "$pid" 2>/dev/null || return 0
    kill -INT "$pid" 2>/dev/null
    ended || { kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
}

root_element() {
    python3 -c 'import sys, xml.etree.ElementTree as E; print(E.parse(sys.argv[1]).getroot().tag)' "$1" 2>/dev/null
}

tone="$root/tests/app/runner/documents/tone.morvalent"

# ---- a termination signal to an unmodified document quits at once
launch unmodified
window_titled "Morvalent" || fail "unmodified: the untitled window is not titled Morvalent"
kill -TERM "$pid"
ended 60 || fail "unmodified: a termination signal did not end the program"
finish

# ---- a termination signal to a modified document asks first; Cancel keeps it, Don't Save quits unsaved
# The signal can overtake the drag's events still queued for the program (they come through
# the X server, the signal does not): a program that quit had not seen the edit yet, so that
# start is made again, five times at most, each waiting longer for the drag.
mkdir -p "$work/terminated"
asked=""
for attempt in 1 2 3 4 5; do
    cp "$tone" "$work/terminated/tone.morvalent"
    launch terminated "$work/terminated/tone.morvalent"
    window_titled "tone - Morvalent" || fail "terminated: the window is not titled 'tone - Morvalent'"
    move_module
    sleep "$attempt"
    kill -TERM "$pid"
    if question >/dev/null; then
        asked=yes
        break
    fi
    kill -0 "$pid" 2>/dev/null && break
    wait "$pid" 2>/dev/null
    echo "terminated: start $attempt quit before its edit arrived" >&2
done
[ -n "$asked" ] || fail "terminated: no save question after a termination signal"
kill -TERM "$pid"  # a second request while the question is open is ignored
answer Escape
running || fail "terminated: Cancel did not keep the program running"
no_question || fail "terminated: a second question followed the Cancel"
kill -TERM "$pid"
answer d
ended 60 || fail "terminated: Don't Save did not quit"
cmp -s "$tone" "$work/terminated/tone.morvalent" || fail "terminated: Don't Save changed the file"
finish

# ---- the window's close request on a modified document: Save writes the project and quits
mkdir -p "$work/closed"
cp "$tone" "$work/closed/tone.morvalent"
launch closed "$work/closed/tone.morvalent"
window_titled "tone - Morvalent" || fail "closed: the window is not titled 'tone - Morvalent'"
move_module
"$close_window" "$window" || fail "closed: the close request could not be sent"
answer s
ended 60 || fail "closed: Save did not quit"
cmp -s "$tone" "$work/closed/tone.morvalent" && fail "closed: Save left the file unchanged"
[ "$(root_element "$work/closed/tone.morvalent")" = "Document" ] || fail "closed: the saved file is not a project document"
finish

# ---- Open, New after a question, and Save As through the chooser
launch choosers
window_titled "Morvalent" || fail "choosers: the untitled window is not titled Morvalent"
cp "$tone" "$work/tone.morvalent"
echo "$work/tone.morvalent" >"$work/answer"
press_until 'title_is "tone - Morvalent"' ctrl+o || fail "choosers: Open did not load the chosen project"
grep -qx -- "--title=Open project" "$work/chooser.log" || fail "choosers: the open chooser is not titled 'Open project'"
grep -qx -- "--file-filter=\*.morvalent" "$work/chooser.log" || fail "choosers: the open chooser does not filter *.morvalent"

move_module
press_until 'question 1 >/dev/null' ctrl+n || fail "choosers: New on a modified document did not ask"
answer d
window_titled "Morvalent" || fail "choosers: New after Don't Save did not give an untitled document"
cmp -s "$tone" "$work/tone.morvalent" || fail "choosers: Don't Save changed the file"

echo "$work/song" >"$work/answer"
press_until 'title_is "song - Morvalent"' ctrl+shift+s || fail "choosers: Save As did not name the window after the file"
[ "$(root_element "$work/song.morvalent")" = "Document" ] || fail "choosers: Save As 'song' did not write song.morvalent"
grep -qx -- "--title=Save project" "$work/chooser.log" || fail "choosers: the save chooser is not titled 'Save project'"
grep -qx -- "--save" "$work/chooser.log" || fail "choosers: the save chooser is not in save mode"
grep -qx -- "--confirm-overwrite" "$work/chooser.log" || fail "choosers: Save As does not warn before overwriting"

"$close_window" "$window"
no_question || fail "choosers: a saved document asked again"
# On a loaded machine the request once went unanswered: it is sent again every 10 s, 60 s at most.
quit=""
for _ in 1 2 3 4 5 6; do
    ended 10 && { quit=yes; break; }
    "$close_window" "$window" 2>/dev/null
done
if [ -z "$quit" ]; then
    fail "choosers: closing a saved document did not quit"
    stacks "$pid"
fi
finish

if [ "$failures" -ne 0 ]; then
    echo "$failures file command check(s) failed" >&2
    exit 1
fi
echo "file command checks passed"
