# Shared by the program tests; sourced (bash), not run. Expects $root (the source
# tree) and counts failures in $failures.
#
#   program_x_server [own]  $DISPLAY (or with "own" always the rig's own X server); 77 without one
#   fail MESSAGE...         reports one failed check
#   wait_for_title PID TITLE, stop PID LOG [SIGNAL], threads PID
#   until_true SECONDS CMD...  retries CMD every 0.2 s; false when it never held
#   find_strip              the breadcrumb strip's top in $strip_top (needs $wx, $wy, $pixels)
#   click_first_picker_row X Y  presses the hovered first row of the module picker at (X, Y)

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# program_x_server [own]: skips (77) without xdotool or an X server. Uses $DISPLAY, or with
# "own" always an X server of the test's own (where other tests' windows and pointer moves
# would spoil what it reads from the screen). The rig's server is ended by rig_down, which
# the caller's EXIT trap runs when it is defined.
program_x_server() {
    if ! command -v xdotool >/dev/null 2>&1; then
        echo "SKIPPED: no xdotool (package xdotool): the program tests need it" >&2
        exit 77
    fi
    if [ -z "${DISPLAY:-}" ] || [ "${1:-}" = own ]; then
        if ! command -v Xvfb >/dev/null 2>&1; then
            echo "SKIPPED: no Xvfb (package xvfb): the program tests need an X server of their own" >&2
            exit 77
        fi
        source "$root/tests/rig.sh"
        rig_up x11 || exit 1
    fi
}

# wait_for_title PID TITLE: the window of the process with exactly that title, within 90 s (a
# loaded machine starts the sanitized program slowly); its id in $window_found.
wait_for_title() {
    local pid=$1 title=$2 window name end=$((SECONDS + 90))
    window_found=""
    while ((SECONDS < end)); do
        for window in $(xdotool search --all --pid "$pid" --name Morvalent 2>/dev/null); do
            name="$(xdotool getwindowname "$window" 2>/dev/null)"
            if [ "$name" = "$title" ]; then
                window_found=$window
                return 0
            fi
        done
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# find_strip: the top of the breadcrumb strip, which lies 26 below the window's content (under the
# tab bar), whichever theme draws it, into $strip_top; read down the column 600 into the window at
# $wx, $wy with the screen-pixel reader $pixels.
strip_top=""
find_strip() {
    local y points=() line i=0
    for ((y = wy; y < wy + 120; y++)); do points+=($((wx + 600)) "$y"); done
    while read -r line; do
        if [ "$line" = "224 224 224" ] || [ "$line" = "56 56 56" ]; then
            strip_top=$((wy + i))
            return 0
        fi
        i=$((i + 1))
    done < <("$pixels" at "${points[@]}")
    return 1
}

# threads PID: what each thread of the process (and of its children) is waiting in.
threads() {
    local task
    for task in /proc/"$1"/task/* $(pgrep -P "$1" | sed 's|^|/proc/|; s|$|/task/*|'); do
        [ -r "$task/comm" ] || continue
        echo "  $(cat "$task/comm" 2>/dev/null) waits in $(cat "$task/wchan" 2>/dev/null)" >&2
    done
}

# stacks PID: where each thread of a program that is still running is, for a test that gives
# up waiting on it.
stacks() {
    threads "$1"
    if command -v gdb >/dev/null 2>&1; then
        timeout 60 gdb -batch -p "$1" -ex "thread apply all bt 30" 2>/dev/null | grep -E '^(Thread|#)' >&2
    fi
}

# stop PID LOG [SIGNAL]: interrupts (or terminates) the program and expects a clean
# exit within 60 s (a loaded machine shuts the audio device down slowly).
stop() {
    local pid=$1 log=$2 signal=${3:-INT} end=$((SECONDS + 60)) rc
    kill -"$signal" "$pid" 2>/dev/null
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < end)); do sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the program did not end after SIG$signal ($log)"
        grep -E '^(SigQ|SigPnd|ShdPnd|SigBlk|SigIgn|SigCgt)' /proc/"$pid"/status >&2
        stacks "$pid"
        kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid"
    rc=$?
    if [ "$rc" -ne 0 ]; then
        fail "the program ended with $rc"
        tail -40 "$log" >&2
    fi
}

# click_first_picker_row X Y: in the module picker whose top-left corner is at (X, Y), moves onto
# the first row until it shows its hover (orange, sRGB 255 165 0), three times at most, then
# presses, with the screen-pixel reader $pixels: a press that came before the picker took the
# move closed it with nothing inserted.
click_first_picker_row() {
    for _ in 1 2 3; do
        xdotool mousemove $(($1 + 20)) $(($2 + 18))
        until_true 10 picker_row_hovered "$1" "$2" && break
        xdotool mousemove $(($1 + 20)) $(($2 + 30))
    done
    xdotool click 1
}
picker_row_hovered() { [ "$("$pixels" count $(($1 + 5)) $(($2 + 13)) 90 8 255 164 0 255 165 0 255 166 0)" -ge 30 ]; }

# until_true SECONDS CMD...: retries CMD every 0.2 s until it holds; false when it never did.
until_true() {
    local end=$((SECONDS + $1)); shift
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.2
    done
}
