#!/usr/bin/env bash
# A running window that hangs does not swallow a later start's file: after the wait for its answer,
# the later start says so and opens the file in a window of its own.
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_work_files
e2e_start_tavri a.py
hung=$TAVRI_PID
E2E_PIDS+=("$hung")
kill -STOP "$hung"
"$TAVRI" b.py </dev/null >"$E2E_HOME/later.log" 2>&1 &
TAVRI_PID=$!
e2e_wait "$E2E_BOUND" sh -c "xdotool search --onlyvisible --pid $TAVRI_PID >/dev/null 2>&1" \
    || e2e_fail "the later start showed no window of its own: $(cat "$E2E_HOME/later.log")"
grep -q "did not answer" "$E2E_HOME/later.log" || e2e_fail "the later start did not say why: $(cat "$E2E_HOME/later.log")"
E2E_WINDOW=$(xdotool search --onlyvisible --pid "$TAVRI_PID" | tail -n 1)
e2e_wait_title b.py
kill -CONT "$hung"
xdotool windowactivate --sync "$E2E_WINDOW" 2>/dev/null || true
e2e_wait_active "$E2E_WINDOW"
e2e_key alt+F4
e2e_wait_exit
echo "ok"
