# The test rig: real platform parts for the tests, each started in a fresh
# temporary folder and ended by PID. Sourced (bash), not run:
#
#   source tests/rig.sh
#   trap rig_down EXIT
#   rig_up audio          # then run the tests
#
# Always: XDG_RUNTIME_DIR (mode 0700) and XDG_CONFIG_HOME in RIG_DIR, and a
# private D-Bus session bus (DBUS_SESSION_BUS_ADDRESS).
# Parts:
#   x11    Xvfb on a free display (DISPLAY), with the window-manager atoms
#          made once, as a window manager would: JUCE only looks them up.
#   audio  PipeWire and WirePlumber with the null sink $MORVALENT_RIG_SINK as the
#          default output; read it back with pw-record --target "$MORVALENT_RIG_SINK"
#          -P '{ stream.capture.sink=true }'.
#   wayland  headless Weston (pixman renderer, desktop shell, debug protocols for
#          weston-screenshooter) on the socket WAYLAND_DISPLAY: no seat, no
#          fractional scale, no cursor shape, no exporter.
# A part whose programs are missing is left out with a line saying so; the
# tests that need it skip. Logs are RIG_DIR/<name>.log.

RIG_PIDS=()
RIG_DIR=""

# rig_wait SECONDS CMD...: retries CMD every 0.1 s until it succeeds.
rig_wait() {
    local end=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS >= end)); then
            echo "rig: timed out waiting for: $*" >&2
            return 1
        fi
        sleep 0.1
    done
}

# rig_bg NAME CMD...: starts CMD in the background with its output in RIG_DIR/NAME.log.
rig_bg() {
    local name=$1; shift
    "$@" </dev/null >"$RIG_DIR/$name.log" 2>&1 &
    RIG_PIDS+=($!)
}

# rig_have PART PROGRAM...: true when every program is on PATH, else says which is missing.
rig_have() {
    local part=$1 program; shift
    for program in "$@"; do
        if ! command -v "$program" >/dev/null 2>&1; then
            echo "rig: no $program: the $part part is left out and its tests skip" >&2
            return 1
        fi
    done
}

rig_bus() {
    rig_have bus dbus-daemon || return 1
    # In the foreground of a background job: --fork would leave a zombie behind.
    dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" --print-address=3 \
        </dev/null >"$RIG_DIR/dbus.log" 2>&1 3>"$RIG_DIR/dbus.address" &
    RIG_PIDS+=($!)
    rig_wait 10 test -s "$RIG_DIR/dbus.address" || return 1
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$RIG_DIR/dbus.address")
    export DBUS_SESSION_BUS_ADDRESS
}

rig_audio() {
    rig_have audio pipewire wireplumber wpctl pw-cli || return 0
    export MORVALENT_RIG_SINK=morvalent-rig-sink
    mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
    cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/morvalent-rig-sink.conf" <<CONF
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink  node.name = "$MORVALENT_RIG_SINK"
             node.description = "Morvalent rig sink"  media.class = Audio/Sink
             audio.position = [ FL FR ]  audio.rate = 48000  object.linger = true } } ]
CONF
    rig_bg pipewire pipewire
    rig_wait 15 pw-cli info 0 || return 1
    rig_bg wireplumber wireplumber
    rig_wait 20 wpctl inspect @DEFAULT_AUDIO_SINK@ || return 1
}

rig_x11() {
    rig_have x11 Xvfb xprop || return 0
    Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp \
        </dev/null >"$RIG_DIR/xvfb.log" 2>&1 3>"$RIG_DIR/xvfb.display" &
    RIG_PIDS+=($!)
    rig_wait 10 test -s "$RIG_DIR/xvfb.display" || return 1
    DISPLAY=:$(head -n 1 "$RIG_DIR/xvfb.display")
    export DISPLAY
    # Setting a root property creates its name's atom; removing it keeps the atom.
    local atom
    for atom in WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS WM_STATE WM_CHANGE_STATE UTF8_STRING \
        _NET_WM_NAME _NET_WM_PING _NET_WM_PID _NET_WM_ICON _NET_WM_STATE _NET_WM_STATE_HIDDEN \
        _NET_WM_STATE_FULLSCREEN _NET_WM_STATE_ABOVE _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_CLOSE \
        _NET_WM_ACTION_RESIZE _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_FULLSCREEN _NET_WM_WINDOW_TYPE \
        _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_FRAME_EXTENTS _NET_WORKAREA \
        _NET_ACTIVE_WINDOW _MOTIF_WM_HINTS _WIN_HINTS KWM_WIN_DECORATION _KDE_NET_WM_WINDOW_TYPE_OVERRIDE; do
        xprop -root -f "$atom" 8s -set "$atom" rig >/dev/null 2>&1 &&
            xprop -root -remove "$atom" >/dev/null 2>&1 || true
    done
}

rig_wayland() {
    rig_have wayland weston wayland-info || return 0
    local socket=morvalent-rig-wayland
    rig_bg weston weston --backend=headless-backend.so --use-pixman --width=1280 --height=800 \
        --socket="$socket" --idle-time=0 --no-config --debug
    rig_wait 15 env WAYLAND_DISPLAY="$socket" wayland-info || return 1
    WAYLAND_DISPLAY=$socket
    export WAYLAND_DISPLAY
}

# rig_up PART...: the folder, the bus, then each part in order.
rig_up() {
    RIG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/morvalent-rig.XXXXXX") || return 1
    export RIG_DIR
    export XDG_RUNTIME_DIR=$RIG_DIR/run XDG_CONFIG_HOME=$RIG_DIR/config
    mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
    unset PIPEWIRE_REMOTE WAYLAND_DISPLAY DISPLAY
    rig_bus || return 1
    local part
    for part in "$@"; do
        case $part in
        audio) rig_audio || return 1 ;;
        x11) rig_x11 || return 1 ;;
        wayland) rig_wayland || return 1 ;;
        *) echo "rig: unknown part $part" >&2; return 1 ;;
        esac
    done
}

rig_alive() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]
}

# rig_down: ends what rig_up started, newest first (TERM, then KILL after 5 s), and removes the folder.
# Safe under set -e: a process that already ended is no failure.
rig_down() {
    local i n pid
    for ((i = ${#RIG_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${RIG_PIDS[i]} n=0
        kill "$pid" 2>/dev/null || true
        while rig_alive "$pid" && ((n++ < 50)); do sleep 0.1; done
        if rig_alive "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
        wait "$pid" 2>/dev/null || true
    done
    RIG_PIDS=()
    if [ -n "$RIG_DIR" ]; then rm -rf "$RIG_DIR"; fi
    RIG_DIR=""
}
