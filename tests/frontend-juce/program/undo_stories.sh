# What the undo program tests of both programs check, sourced (bash), not run: the saved files
# of their stories and the sound the sink plays. Expects $root, $work and program_helpers.sh.
#
#   drag X Y TO_X TO_Y       the left button pressed at one point and let go at the other
#   commit X Y TEXT          TEXT typed into the panel's field at that point and committed with
#                            Return (expects field_closed X Y: no editor open at the field's end)
#   record SECONDS NAME      what the sink plays for that long, as $work/NAME.wav
#   tone_in NAME             the recording holds the stories' 1 kHz tone
#   silence_in NAME          the recording is silent
#   panel_kept FILE          the filter's rename and Pitch typed into the panel, and the oscillator
#   inner_wire_kept FILE     the wire inside the container, the name of its output, every wire

drag() {
    local step
    xdotool mousemove "$1" "$2" mousedown 1
    sleep 0.3
    for step in 1 2 3 4 5 6; do
        xdotool mousemove $(($1 + ($3 - $1) * step / 6)) $(($2 + ($4 - $2) * step / 6))
        sleep 0.1
    done
    xdotool mouseup 1
    sleep 1
}

commit() {
    local x_right=$(($1 + 70)) y=$2
    until_true 20 field_closed "$x_right" "$y" || { fail "the panel shows no field at y $y"; return 1; }
    xdotool mousemove "$1" "$y" click 1
    until_true 15 eval '! field_closed "$x_right" "$y"' || { fail "the panel field at y $y did not open"; return 1; }
    xdotool key ctrl+a
    xdotool type --delay 60 "$3"
    xdotool key Return
    until_true 15 field_closed "$x_right" "$y" || fail "the panel field at y $y did not close on Return"
    sleep 0.5
}

record() {
    timeout "$1" pw-record --target "$MORVALENT_RIG_SINK" -P '{ stream.capture.sink=true }' --rate 48000 \
        --channels 2 --format s16 "$work/$2.wav" 2>/dev/null
    return 0  # the time out ends it
}
tone_in() { /usr/bin/python3 "$root/tests/support/tone.py" present "$work/$1.wav" 1000; }
silence_in() { /usr/bin/python3 "$root/tests/support/tone.py" silent "$work/$1.wav" >/dev/null; }

panel_kept() {
    grep -q '<module type="1 Pole LP" handle="9" name="LP Two"' "$1" || fail "panel: Undo of the Cut took the rename back"
    grep -q '<plug default="4.5" idx="1"/>' "$1" || fail "panel: Undo of the Cut took the Pitch of 4.5 back"
    grep -q '<module type="Oscillator" handle="8"' "$1" || fail "panel: Undo did not bring the oscillator back"
}

inner_wire_kept() {
    local inner
    inner=$(/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E
c = E.parse(sys.argv[1]).getroot().find("master_container/modules/module[@type=\"Container\"]")
print(len(c.findall("lines/line")) if c is not None else 0)' "$1" 2>/dev/null || echo 0)
    [ "$inner" -ge 1 ] || fail "never: Undo of the Cut lost the wire inside the container"
    grep -Eq '<plug name="Signal Out" direction="1"' "$1" || fail "never: the container's output lost its name"
    [ "$(grep -c '<line type="Line"' "$1")" -ge 3 ] || fail "never: the design lost a wire"
}
