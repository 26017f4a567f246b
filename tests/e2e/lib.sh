# End-to-end helpers: the real program on Xvfb under openbox, driven with xdotool as a user would.
# A test script sources this file, calls e2e_setup, then starts Tavri and works with it. Everything
# it started is stopped when the script ends.
set -euo pipefail

: "${TAVRI:?TAVRI must name the program to test}"
E2E_PIDS=()
TAVRI_PID=

e2e_cleanup() {
    local pid
    for pid in ${TAVRI_PID:-} "${E2E_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    [ -n "${E2E_HOME:-}" ] && rm -rf "$E2E_HOME"
}
trap e2e_cleanup EXIT

e2e_fail() {
    echo "FAIL: $*" >&2
    [ -n "${E2E_HOME:-}" ] && e2e_screenshot "${E2E_SHOTS:-/tmp}/e2e-failure-$(basename "$0" .sh).png" || true
    exit 1
}

# Waits until the command given succeeds, for at most $1 seconds.
e2e_wait() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# A fresh home, a virtual display of its own and a window manager on it.
e2e_setup() {
    E2E_HOME=$(mktemp -d /tmp/tavri-e2e.XXXXXX)
    export HOME=$E2E_HOME XDG_CONFIG_HOME=$E2E_HOME/.config XDG_RUNTIME_DIR=$E2E_HOME/run
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset QT_QPA_PLATFORM
    # The start-up update check asks a closed port on this machine: tests never leave loopback.
    export TAVRI_UPDATE_URL=${TAVRI_UPDATE_URL:-https://127.0.0.1:1}
    # Xvfb picks a free display itself and says which: no race with checks running beside.
    Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$E2E_HOME/display" >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    e2e_wait 20 test -s "$E2E_HOME/display" || e2e_fail "Xvfb did not start"
    export DISPLAY=":$(tr -d '[:space:]' <"$E2E_HOME/display")"
    local attempt
    for attempt in 1 2 3; do
        openbox >>"$E2E_HOME/openbox.log" 2>&1 &
        E2E_PIDS+=($!)
        # openbox owns the screen once it has set its supporting window.
        if e2e_wait 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'; then
            return 0
        fi
    done
    e2e_fail "openbox did not start: $(tail -n 3 "$E2E_HOME/openbox.log")"
}

# Starts Tavri with the given arguments and waits until its window is shown.
e2e_start_tavri() {
    "$TAVRI" "$@" </dev/null >"$E2E_HOME/tavri.log" 2>&1 &
    TAVRI_PID=$!
    e2e_wait 20 sh -c "xdotool search --onlyvisible --pid $TAVRI_PID >/dev/null 2>&1" \
        || e2e_fail "no Tavri window appeared"
    E2E_WINDOW=$(xdotool search --onlyvisible --pid "$TAVRI_PID" | tail -n 1)
}

# Types text or presses keys into whatever has the focus, as a keyboard would.
e2e_type() { xdotool type --delay 30 -- "$1"; }
e2e_key() { xdotool key --delay 50 "$@"; }

# Waits until Tavri has ended (after Alt+F4, say); fails after $1 seconds.
e2e_wait_exit() {
    local seconds=${1:-10}
    e2e_wait "$seconds" sh -c "! kill -0 $TAVRI_PID 2>/dev/null" || e2e_fail "Tavri did not end"
    TAVRI_PID=
}

e2e_screenshot() {
    import -display "$DISPLAY" -window root "$1" 2>/dev/null || xwd -root -display "$DISPLAY" -out "$1.xwd" 2>/dev/null || true
}

# True when file $1 holds exactly the text $2.
e2e_file_is() { [ "$(cat "$1" 2>/dev/null)" = "$2" ]; }
