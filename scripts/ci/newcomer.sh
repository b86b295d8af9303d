# Shared steps of CI's newcomer runs, which start a program through the README's run
# command. Sourced (bash), not run.
#
#   use_machine_ccache            the run's build uses the machine's compiler cache even
#                                 though the program gets a fresh HOME
#   wait_for_program PID PROGRAM LOG LIMIT
#                                 waits until the run command PID has become PROGRAM (run.sh
#                                 installs and builds, then execs it); on its early end or
#                                 after LIMIT seconds, prints why with LOG's tail and returns 1

use_machine_ccache() {
    if [ -z "${CCACHE_DIR:-}" ] && command -v ccache >/dev/null 2>&1; then
        CCACHE_DIR="$(ccache --get-config cache_dir 2>/dev/null || true)"
        [ -n "$CCACHE_DIR" ] && export CCACHE_DIR
    fi
    return 0
}

wait_for_program() {
    local pid=$1 program=$2 log=$3 limit=$4 since=$SECONDS status
    until [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$program" ]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            status=$?
            echo "FAILED: the run command ended with status $status before $program started" >&2
            tail -60 "$log" >&2
            return 1
        fi
        if ((SECONDS - since > limit)); then
            echo "FAILED: no $program after $limit s" >&2
            tail -60 "$log" >&2
            return 1
        fi
        sleep 0.2
    done
    echo "newcomer run: $program started after $((SECONDS - since)) s"
}
