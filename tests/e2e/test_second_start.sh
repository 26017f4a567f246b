#!/usr/bin/env bash
# A file named on a second start, from another folder, opens as the current tab of the running
# window; the second process ends at once, and what is typed next goes into that file.
source "$(dirname "$0")/lib.sh"
e2e_setup
# The update check at start asks a closed loopback port, never the internet.
export TAVRI_UPDATE_URL=https://127.0.0.1:1
mkdir -p "$E2E_HOME/other"
printf 'print(1)\n' > "$E2E_HOME/other/second.py"
cd "$E2E_HOME"
e2e_start_tavri
first_window=$E2E_WINDOW
cd "$E2E_HOME/other"
timeout 20 "$TAVRI" second.py >"$E2E_HOME/second.log" 2>&1 || e2e_fail "second start did not end by itself: $?"
e2e_wait "$E2E_BOUND" sh -c "xdotool getwindowname $first_window | grep -q second.py" \
    || e2e_fail "the running window did not open the file: $(xdotool getwindowname "$first_window")"
[ "$(xdotool search --onlyvisible --name Tavri | wc -l)" -ge 1 ] || e2e_fail "no Tavri window"
kill -0 "$TAVRI_PID" || e2e_fail "the first instance ended"
e2e_type 'x = 2 #'
e2e_key ctrl+s
e2e_wait "$E2E_BOUND" grep -q 'x = 2 #' "$E2E_HOME/other/second.py" \
    || e2e_fail "typed text did not reach the handed-over file: $(cat "$E2E_HOME/other/second.py")"
e2e_key alt+F4
e2e_wait_exit
echo "ok"
