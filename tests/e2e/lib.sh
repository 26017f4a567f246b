# End-to-end helpers: the real program on Xvfb under openbox, driven with xdotool as a user would.
# A test script sources this file, calls e2e_setup, then starts Tavri and works with it. Everything
# it started is stopped when the script ends.
set -euo pipefail

: "${TAVRI:?TAVRI must name the program to test}"
E2E_PIDS=()
TAVRI_PID=

e2e_cleanup() {
    local pid
    # A child the program forked (and that outlived it) goes too.
    if [ -n "${TAVRI_PID:-}" ]; then pkill -KILL -P "$TAVRI_PID" 2>/dev/null || true; fi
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
    export HOME=$E2E_HOME XDG_CONFIG_HOME=$E2E_HOME/.config XDG_CACHE_HOME=$E2E_HOME/.cache XDG_RUNTIME_DIR=$E2E_HOME/run
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset QT_QPA_PLATFORM
    # No session bus here. Left unset, libdbus would fork the many-threaded program to start one;
    # a sanitizer build's child can hang there before it execs, and the window with it. A socket
    # that is not there fails at once, which is what that attempt came to anyway.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_HOME/run/no-session-bus"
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

# Waits never end on a clock alone: each waits for what the next step needs (a window, a title,
# a file's content) and the bound only ends a run that has gone wrong. Bounds are generous: the
# sanitizer build and a loaded machine are several times slower.
E2E_BOUND=${E2E_BOUND:-60}

# Why a start showed no window: the program's output and, while it still runs, what each of its
# threads is doing.
e2e_start_diagnosis() {
    if kill -0 "$TAVRI_PID" 2>/dev/null; then
        echo "Tavri ($TAVRI_PID) still runs; its windows: $(xdotool search --pid "$TAVRI_PID" 2>/dev/null | tr '\n' ' ')"
        command -v gdb >/dev/null && timeout 60 gdb -batch -p "$TAVRI_PID" -ex "thread apply all bt 25" 2>/dev/null \
            | grep -E '^(Thread|#)' | head -n 200
    else
        local status=0
        wait "$TAVRI_PID" || status=$?
        echo "Tavri ended with status $status"
    fi
    echo "its output:"
    tail -n 40 "$E2E_HOME/tavri.log"
}

# Starts Tavri with the given arguments and waits until its window is shown and has the keyboard.
e2e_start_tavri() {
    "$TAVRI" "$@" </dev/null >"$E2E_HOME/tavri.log" 2>&1 &
    TAVRI_PID=$!
    e2e_wait "$E2E_BOUND" sh -c "xdotool search --onlyvisible --pid $TAVRI_PID >/dev/null 2>&1" \
        || { e2e_start_diagnosis >&2; e2e_fail "no Tavri window appeared"; }
    E2E_WINDOW=$(xdotool search --onlyvisible --pid "$TAVRI_PID" | tail -n 1)
    # The main window, or a dialog it opens at start.
    e2e_wait "$E2E_BOUND" sh -c "w=\$(xdotool getactivewindow 2>/dev/null) && [ \"\$(xdotool getwindowpid \$w 2>/dev/null)\" = '$TAVRI_PID' ]" \
        || e2e_fail "no window of Tavri became active"
}

# Waits until window $1 is the active one (keys go to it).
e2e_wait_active() {
    e2e_wait "$E2E_BOUND" sh -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = '$1' ]" \
        || e2e_fail "window $1 did not become active"
}

# Waits until a window of Tavri other than the main one (a dialog) is active; its id goes to E2E_FOUND.
e2e_wait_dialog_active() {
    e2e_wait "$E2E_BOUND" sh -c "w=\$(xdotool getactivewindow 2>/dev/null) && [ \"\$w\" != '$E2E_WINDOW' ] \
        && [ \"\$(xdotool getwindowpid \$w 2>/dev/null)\" = '$TAVRI_PID' ]" || e2e_fail "no dialog of Tavri became active"
    E2E_FOUND=$(xdotool getactivewindow)
}

# Waits until a visible window's name matches the pattern $1; its id goes to E2E_FOUND.
e2e_wait_window() {
    e2e_wait "$E2E_BOUND" sh -c "xdotool search --onlyvisible --name '$1' >/dev/null 2>&1" \
        || e2e_fail "no window named '$1' appeared"
    E2E_FOUND=$(xdotool search --onlyvisible --name "$1" | tail -n 1)
}

# Waits until no visible window's name matches the pattern $1.
e2e_wait_no_window() {
    e2e_wait "$E2E_BOUND" sh -c "! xdotool search --onlyvisible --name '$1' >/dev/null 2>&1" \
        || e2e_fail "the window named '$1' stayed"
}

# Waits until the main window's title holds the text $1 (the current tab's file name).
e2e_wait_title() {
    e2e_wait "$E2E_BOUND" sh -c "xdotool getwindowname '$E2E_WINDOW' 2>/dev/null | grep -qF -- '$1'" \
        || e2e_fail "the window title did not come to hold '$1': $(xdotool getwindowname "$E2E_WINDOW")"
}

# The number of Tavri's visible windows: the main window, dialogs and open menus.
e2e_window_count() { xdotool search --onlyvisible --pid "$TAVRI_PID" 2>/dev/null | wc -l; }

# Waits until Tavri shows exactly $1 windows.
e2e_wait_window_count() {
    e2e_wait "$E2E_BOUND" sh -c "[ \$(xdotool search --onlyvisible --pid $TAVRI_PID 2>/dev/null | wc -l) -eq $1 ]" \
        || e2e_fail "Tavri shows $(e2e_window_count) windows, not $1"
}

# A digest of the pixels in the rectangle $4 x $5 at $2,$3 of window $1: it changes with what is
# drawn there.
e2e_region_sum() {
    import -window "$1" png:- 2>/dev/null | convert png:- -crop "${4}x${5}+${2}+${3}" +repage rgb:- | md5sum
}

# The share (0 to 1) of pixels darker than middle grey in the rectangle $4 x $5 at $2,$3 of
# window $1: how much text a light background shows there.
e2e_dark_share() {
    import -window "$1" png:- 2>/dev/null \
        | convert png:- -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -threshold 50% -format '%[fx:1-mean]' info:
}

# Types text or presses keys into whatever has the focus, as a keyboard would.
e2e_type() { xdotool type --delay 30 -- "$1"; }
e2e_key() { xdotool key --delay 50 "$@"; }

# Opens the Git menu: F10 opens the first menu once no dialog is left, then, with its menu shown,
# Left twice (round over About). Open is its first entry, Branch the fourth, Commit the fifth.
e2e_git_menu() {
    e2e_wait_window_count 1
    e2e_key F10
    e2e_wait_window_count 2
    e2e_key Left Left
}

# Git set-up for the Git checks: a test identity for the repository in $1, and a new repository
# there (branch master) that $repo names and git_in runs git in.
e2e_git_identity() {
    git -C "$1" config user.name Test
    git -C "$1" config user.email test@example.invalid
}
e2e_git_repo() {
    repo="$1"
    mkdir -p "$repo"
    git -C "$repo" init -q -b master
    e2e_git_identity "$repo"
}
git_in() { git -C "$repo" "$@"; }

# Git > Open of the repository in $1, typed into the folder dialog; waits until it is the project
# and the main window is active again.
e2e_git_open() {
    e2e_git_menu
    e2e_key Return
    e2e_wait_dialog_active
    e2e_type "$1/"
    e2e_key Return
    e2e_wait 20 test -f "$1/.tavriproject" || e2e_fail "Git Open did not open the repository as a project"
    e2e_wait_active "$E2E_WINDOW"
}

# Waits until Tavri has ended (after Alt+F4, say).
e2e_wait_exit() {
    local seconds=$E2E_BOUND
    e2e_wait "$seconds" sh -c "! kill -0 $TAVRI_PID 2>/dev/null" || e2e_fail "Tavri did not end"
    TAVRI_PID=
}

e2e_screenshot() {
    import -display "$DISPLAY" -window root "$1" 2>/dev/null || xwd -root -display "$DISPLAY" -out "$1.xwd" 2>/dev/null || true
}

# Two small files, a.py and b.py, in a work folder that becomes the current one.
e2e_work_files() {
    mkdir -p "$E2E_HOME/work"
    printf 'print(1)\n' > "$E2E_HOME/work/a.py"
    printf 'print(2)\n' > "$E2E_HOME/work/b.py"
    cd "$E2E_HOME/work"
}

# True when file $1 holds exactly the text $2.
e2e_file_is() { [ "$(cat "$1" 2>/dev/null)" = "$2" ]; }
