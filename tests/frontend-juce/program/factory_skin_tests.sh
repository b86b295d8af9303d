#!/usr/bin/env bash
# The factory skins as a new user meets them in the running program under X: a first start
# in an empty home copies "default" and "default3" into the user's skins folder and writes
# the version marker; a right-click on the panel view and File > Export VORN Plugin... show
# no missing-skin box, and the bundle carries the container's skin; the user's edit of their
# copy of "default3" survives the next start.
#
#   factory_skin_tests.sh PROGRAM SOURCE_ROOT SCREEN_PIXELS
#
# A message box is a window of the program's own beside its main window and its menus; the
# export of the design shows two, "Morvalent" (its report) and "Export complete".
# Runs on an X server and a sound server of its own; skips (77) without them. On a failure the screen is kept as
# a PNG beside the test's output.
set -uo pipefail

program="$1"
root="$2"
pixels="$3"
start="$root/tests/start_program.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"; declare -F rig_down >/dev/null && rig_down' EXIT

source "$root/tests/frontend-juce/program/program_helpers.sh"
for tool in xdotool Xvfb pipewire wireplumber; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: no $tool" >&2
        exit 77
    fi
done
# An X server and a sound server of its own: no other test's window or pointer spoils what it
# reads, and the audio output opens (a failed one shows a box of its own).
source "$root/tests/rig.sh"
rig_up x11 audio || exit 1

home="$work/home"
mkdir -p "$home"
# A container beside an oscillator and nothing that plays: the container is what the export takes.
cp "$root/tests/frontend-juce/program/container_wire.morvalent" "$home/design.morvalent"
projects="$home/Morvalent Projects"
exported="$projects/Vorn Export"

# keep WHEN: the screen as a PNG beside the test's output.
keep() {
    local shot="${TMPDIR:-/tmp}/morvalent_factory_skin_${1// /_}.png"
    "$pixels" png "$work/screen.png" && cp "$work/screen.png" "$shot" && echo "the screen is in $shot" >&2
}

pid="" main=""
# launch: starts the program on the document, waits for its window and the end of its start-up.
launch() {
    "$start" "$home" "$program" "$home/design.morvalent" >"$work/$1.log" 2>&1 &
    pid=$!
    wait_for_title "$pid" "design - Morvalent" || { fail "$1: no window titled 'design - Morvalent'"; return 1; }
    main=$window_found
    until_true 60 structure_shown || { fail "$1: no structure view"; keep "$1"; return 1; }
    # The window shows before start-up ends; a click sent earlier is lost.
    sleep 3
}
at_least() { [ "$("${@:2}")" -ge "$1" ]; }
structure_shown() { at_least 100000 "$pixels" count 400 300 400 300 172 172 172 176 176 176; }
# The panel's document origin lies at the view's centre: its canvas fills the lower right.
panel_shown() { at_least 50000 "$pixels" count 700 500 250 250 211 211 211 221 221 221; }

# boxes: "id<TAB>title" of each message box showing now.
boxes() {
    local window name
    for window in $(xdotool search --all --onlyvisible --pid "$pid" --name '' 2>/dev/null); do
        [ "$window" = "$main" ] && continue
        name="$(xdotool getwindowname "$window" 2>/dev/null)" || continue
        [ "$name" = menu ] && continue
        printf '%s\t%s\n' "$window" "$name"
    done
}
# no_box_for SECONDS WHEN: no message box shows during that time.
no_box_for() {
    local end=$((SECONDS + $1)) shown
    while ((SECONDS < end)); do
        shown="$(boxes)"
        if [ -n "$shown" ]; then
            fail "$2 showed a message box titled '$(cut -f2 <<<"$shown" | head -n 1)'"
            keep "$2"
            return 1
        fi
        sleep 0.2
    done
}
menu_showing() { xdotool search --onlyvisible --pid "$pid" --name '^menu$' >/dev/null 2>&1; }
no_menu() { ! menu_showing; }
gone() { ! xdotool getwindowname "$1" >/dev/null 2>&1; }
# close_one: closes one of the boxes showing. Only the last shown takes clicks while others
# wait behind it, so each one's OK button (the middle of its bottom row) is clicked in turn
# until one has gone (the next waiting box may show at once).
close_one() {
    local box geometry width height tries
    for tries in 1 2 3; do
        for box in $(boxes | cut -f1); do
            geometry="$(xdotool getwindowgeometry --shell "$box" 2>/dev/null)" || continue
            width="$(sed -n 's/^WIDTH=//p' <<<"$geometry")" height="$(sed -n 's/^HEIGHT=//p' <<<"$geometry")"
            xdotool mousemove --window "$box" $((width / 2)) $((height - 40)) click 1
            until_true 3 gone "$box" && return 0
        done
    done
    fail "no box closed of: $(boxes | cut -f2 | tr '\n' ' ')"
    keep "boxes left open"
    return 1
}

# ---- a first start in an empty home
launch first || { stop "$pid" "$work/first.log"; exit 1; }
for skin in default default3; do
    cmp -s "$root/resources/skins/$skin/global.txt" "$projects/skins/$skin/global.txt" ||
        fail "the first start did not copy the factory skin '$skin' into the user's skins folder"
done
[ "$(cat "$projects/.resource_version" 2>/dev/null)" = 167 ] || fail "the version marker does not hold 167"
no_box_for 2 "the first start"

# ---- the root's panel view (Panel Edit..., the last enabled row of the canvas's menu), then a right-click on it
# A key sent to a menu that has only just shown can be lost: the menu is asked for again.
for _ in 1 2 3; do
    xdotool mousemove 800 600 click 3
    until_true 10 menu_showing && sleep 0.5
    xdotool key Up Return
    until_true 10 panel_shown && break
    until_true 5 no_menu || xdotool key Escape
done
panel_shown || { fail "Panel Edit... did not show the panel view"; keep panel; }
xdotool mousemove 820 620 click 3
until_true 10 menu_showing || fail "no context menu on the panel view"
no_box_for 3 "the right-click on the panel view"
xdotool key Escape
until_true 10 no_menu || xdotool key Escape

# ---- File > Export VORN Plugin...: the boxes one by one, each closed, until none comes for 3 s
exporting() { grep -q "^Exporting Plugin type 6" "$work/first.log"; }
# A click on a menu that has only just shown can be lost: the command is asked for again.
for _ in 1 2 3; do
    xdotool mousemove 24 12 click 1
    until_true 10 menu_showing && sleep 0.5
    xdotool mousemove 92 145 click 1
    until_true 10 exporting && break
    until_true 5 no_menu || xdotool key Escape
done
exporting || fail "File > Export VORN Plugin... did not start the export"
# Boxes may come a moment apart, and one waits behind another until that one is closed: each is
# noted when it shows, one is closed only once no new box has come for 2 s, and the next may come
# for 3 s after a close.
declare -A seen=()
last="" steady=$SECONDS quiet=$((SECONDS + 3)) end=$((SECONDS + 90))
while ((SECONDS < end)) && { ((SECONDS < quiet)) || [ ! -d "$exported" ]; }; do
    shown="$(boxes)"
    [ "$shown" = "$last" ] || { last=$shown; steady=$SECONDS; }
    if [ -n "$shown" ]; then
        while IFS=$'\t' read -r box title; do seen[$box]=$title; done <<<"$shown"
        quiet=$((SECONDS + 3))
        if ((SECONDS >= steady + 2)); then
            close_one || break
            last="" quiet=$((SECONDS + 3))
        fi
    fi
    sleep 0.2
done
titles="$(printf "'%s' " "${seen[@]}")"
echo "the export showed: $titles"
[ "$(printf '%s\n' "${seen[@]}" | sort)" = "$(printf 'Export complete\nMorvalent')" ] ||
    fail "the export showed $titles, not only its report 'Morvalent' and 'Export complete'"
grep -q '^FONT_CATEGORY "normal"$' "$exported"/*.vorn/Contents/Resources/default3__global.txt 2>/dev/null ||
    fail "the bundle does not carry the font categories of the skin 'default3'"
stop "$pid" "$work/first.log"

# ---- the next start keeps the user's own copy
printf 'FONT_CATEGORY normal\nfont-size 20\n' >"$projects/skins/default3/global.txt"
launch again && no_box_for 2 "the second start"
stop "$pid" "$work/again.log"
[ "$(cat "$projects/skins/default3/global.txt")" = "$(printf 'FONT_CATEGORY normal\nfont-size 20')" ] ||
    fail "the second start replaced the user's edited default3/global.txt"

if [ "$failures" -ne 0 ]; then
    echo "$failures factory skin check(s) failed" >&2
    exit 1
fi
echo "factory skin checks passed"
