#!/usr/bin/env bash
# Steady typing is copied for recovery while it goes on: ten seconds of keys with never a second's
# pause, then SIGKILL right after the last key, lose at most the last two seconds of them.
source "$(dirname "$0")/lib.sh"
e2e_setup
printf 'start\n' > "$E2E_HOME/a.txt"
RECOVERY=$E2E_HOME/.Tavri/recovery
cd "$E2E_HOME"

e2e_start_tavri a.txt
KEYS=34
# One key every 0.3 s for ten seconds (xdotool waits half its delay after each press and release).
xdotool type --delay 600 -- "$(printf 'w%.0s' $(seq $KEYS))" &
TYPER=$!
E2E_PIDS+=($TYPER)
e2e_wait 4 sh -c "ls '$RECOVERY'/*.rec >/dev/null 2>&1" || e2e_fail "no recovery copy within 4 s of steady typing"
kill -0 "$TYPER" 2>/dev/null || e2e_fail "the typing ended before the copy could be checked"
wait "$TYPER"
{ kill -KILL "$TAVRI_PID"; wait "$TAVRI_PID"; } 2>/dev/null || true
TAVRI_PID=

e2e_start_tavri
e2e_wait 10 sh -c "xdotool search --onlyvisible --name 'Recover unsaved text' >/dev/null 2>&1" \
    || e2e_fail "the recovery dialog did not appear"
xdotool windowactivate --sync "$(xdotool search --onlyvisible --name 'Recover unsaved text' | head -n 1)" 2>/dev/null || true
e2e_key Return
e2e_wait 10 sh -c "xdotool getactivewindow getwindowname 2>/dev/null | grep -q 'a.txt'" \
    || e2e_fail "the main window did not become active with a.txt current"
e2e_key ctrl+s
# Two seconds are 7 keys; three more for a slow machine.
e2e_wait 10 grep -Eq "^w{$((KEYS - 10)),}$" a.txt \
    || e2e_fail "too little of the typing was recovered: $(cat a.txt)"
echo "ok"
