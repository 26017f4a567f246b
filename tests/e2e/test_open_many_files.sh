#!/usr/bin/env bash
# Four hundred files handed to the running window: it asks first, opens them in batches while it
# keeps answering, gives every tab its label back, and what is typed goes into the last file.
source "$(dirname "$0")/lib.sh"
e2e_setup
export TAVRI_UPDATE_URL=https://127.0.0.1:1
mkdir -p "$E2E_HOME/many"
for n in $(seq -w 1 400); do printf 'value_%s = %s\n' "$n" "$n" > "$E2E_HOME/many/f$n.py"; done
cd "$E2E_HOME"
e2e_start_tavri
first_window=$E2E_WINDOW
cd "$E2E_HOME/many"
timeout 20 "$TAVRI" f*.py >"$E2E_HOME/second.log" 2>&1 || e2e_fail "second start did not end by itself: $?"
# More than a few hundred files: the window asks before it opens them.
e2e_wait_dialog_active
e2e_key alt+o
e2e_wait "$E2E_BOUND" sh -c "xdotool getwindowname $first_window | grep -q '^f400.py'" \
    || e2e_fail "the last file did not become the current tab: $(xdotool getwindowname "$first_window")"
kill -0 "$TAVRI_PID" || e2e_fail "the window ended"
e2e_key ctrl+End
e2e_type 'typed = 1'
e2e_key ctrl+s
e2e_wait "$E2E_BOUND" grep -q 'typed = 1' "$E2E_HOME/many/f400.py" \
    || e2e_fail "typed text did not reach the last file: $(cat "$E2E_HOME/many/f400.py")"
# Back to the first tab from the keyboard: every tab is there, and the first keeps its text.
e2e_key ctrl+Tab
e2e_wait "$E2E_BOUND" sh -c "xdotool getwindowname $first_window | grep -q '^f001.py'" \
    || e2e_fail "Ctrl+Tab after the last tab did not reach the first: $(xdotool getwindowname "$first_window")"
grep -qx 'value_001 = 001' "$E2E_HOME/many/f001.py" || e2e_fail "the first file changed"
e2e_key alt+F4
e2e_wait_exit
echo "ok"
