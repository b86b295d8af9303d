# The Wayland program's tests on Weston with a real seat: Weston on an X server of the test's
# own (its kiosk shell shows the window full-screen at the origin, so screen points are window
# points), screenshots, clicks and menus through xdotool. Sourced (bash), not run. Expects
# $root (the source tree).
#
#   seat_test_begin          skips (77) without the tools or the fake chooser's Python modules;
#                            the test's folder $work, the rig's X server, sound and bus, and an
#                            exit that ends $pid, $chooser and $weston; failures counted by
#                            program_helpers.sh
#   seat_weston              starts Weston on the rig's X server; its pid in $weston
#   shot NAME, count, other, bounds, shown, click, menu, steady, first_paint ...

start="$root/tests/start_program.sh"
pixels="$root/tests/support/screenshot.py"
portal="$root/tests/frontend-wayland/window/portal/fake_portal.py"

seat_test_begin() {
    local tool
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
    trap seat_test_end EXIT
    source "$root/tests/frontend-juce/program/program_helpers.sh"
    source "$root/tests/rig.sh"
    rig_up audio x11 || exit 1
}

seat_test_end() {
    local p
    for p in $pid $chooser $weston; do
        kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
    done
    rm -rf "$work"
    declare -F rig_down >/dev/null && rig_down
}

# seat_weston: Weston's kiosk shell on the rig's X server (rig_up x11 first), with the debug
# protocol its screenshooter needs; WAYLAND_DISPLAY names it.
seat_weston() {
    local socket="morvalent-program-$$"
    weston --backend=x11-backend.so --use-pixman --width=1280 --height=800 --socket="$socket" --idle-time=0 \
        --no-config --shell=kiosk-shell.so --debug </dev/null >"$work/weston.log" 2>&1 &
    weston=$!
    rig_wait 15 env WAYLAND_DISPLAY="$socket" wayland-info || { cat "$work/weston.log" >&2; exit 1; }
    export WAYLAND_DISPLAY="$socket"
    # Keyboard focus on Weston's X window, the pointer off the centred dialogs (a dialog closed
    # under the pointer can crash the decoration plug-in).
    xdotool mousemove 1275 795
}

# shot NAME: the compositor's output as $work/NAME.png.
shot() {
    local folder="$work/shot"
    rm -rf "$folder" "$work/$1.png.rgb" && mkdir -p "$folder"
    (cd "$folder" && weston-screenshooter >/dev/null 2>&1) || return 1
    mv "$folder"/*.png "$work/$1.png"
}
count() { python3 "$pixels" count "$work/$1.png" "${@:2}"; }
other() { python3 "$pixels" other "$work/$1.png" "${@:2}"; }
bounds() { python3 "$pixels" bounds "$work/$1.png" "${@:2}"; }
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
# click_until_changed NAME X Y BUTTON: clicks and waits until the screen has changed (a menu
# opened), 30 s at most; the screenshot before is NAME_before, the one after NAME.
click_until_changed() {
    local end=$((SECONDS + 30))
    shot "$1_before"
    xdotool mousemove "$2" "$3" click "$4"
    sleep 0.4
    until shot "$1" && [ "$(python3 "$pixels" changed "$work/$1_before.png" "$work/$1.png")" -ge 8 ]; do
        if ((SECONDS >= end)); then
            fail "nothing opened within 30 s of the click at $2 $3"
            keep "$1"
            return 1
        fi
        sleep 0.2
    done
}
# menu X ROW: opens the menu bar's item at X and picks its item at window height ROW once the
# list is on the screen (a tenth of a second after the click when the machine is idle, far more
# when it is loaded: the pick then went to what lay under the list), then waits until the list
# has gone (a loaded machine showed it for seconds after the pick, so the next menu's picture
# "before" had the list open already and matched its picture "after"): 30 s each at most.
menu() {
    local end
    click_until_changed menu_open "$1" 13 1 || return 1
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
# A new document: its one tab at the centre column's left and an empty view.
blank_document() { tab_at "$1" 270 && no_boxes "$1"; }

# The window counts as shown when two screenshots a second apart show it.
steady() { shot "$1" && "${@:2}" && sleep 1 && shot "$1" && "${@:2}"; }

# midi_reported LOG: the engine's start has reported the missing sequencer (ALSA's own line);
# a machine with a sequencer reports nothing.
midi_reported() { [ -e /dev/snd/seq ] || grep -q "snd_seq_hw_open" "$1"; }

# first_paint LOG PID NAME CHECK...: without a sequencer each start of the engine reports its
# MIDI failure in a message box, after the first paint when the machine is loaded. The paint
# counts once the failure is in the log, 3 s have passed for its box to come, and two
# screenshots NAME a second apart show the menu strip and pass CHECK; Return closes the boxes
# meanwhile. 90 s at most; on a failure the program is stopped.
first_paint() {
    local log=$1 program_pid=$2 name=$3 reported="" end=$((SECONDS + 90))
    shift 3
    until [ -n "$reported" ] && ((SECONDS >= reported + 3)) && steady "$name" menu_strip "$name" && "$@"; do
        [ -z "$reported" ] && midi_reported "$log" && reported=$SECONDS
        if ! kill -0 "$program_pid" 2>/dev/null || ((SECONDS >= end)); then
            if [ -z "$reported" ]; then
                fail "the engine's start did not report the missing sequencer within 90 s ($log)"
            else
                fail "the window did not show within 90 s ($log)"
            fi
            keep "$name"
            kill -0 "$program_pid" 2>/dev/null && stacks "$program_pid"
            stop "$program_pid" "$log" TERM
            return 1
        fi
        if [ -f "$work/$name.png" ] && none count "$name" 0 0 1280 26 118 121 127 2; then xdotool key Return; fi
        sleep 0.5
    done
}
