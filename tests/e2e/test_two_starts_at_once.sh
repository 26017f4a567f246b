#!/usr/bin/env bash
# Two starts at the same moment on one configuration folder leave one window, which shows both
# files; the other start hands its file over and ends by itself.
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_work_files
"$TAVRI" a.py </dev/null >"$E2E_HOME/a.log" 2>&1 &
first=$!
"$TAVRI" b.py </dev/null >"$E2E_HOME/b.log" 2>&1 &
second=$!
E2E_PIDS+=("$first" "$second")
# One of the two ends by itself once the other took its file.
e2e_wait 60 sh -c "! kill -0 $first 2>/dev/null || ! kill -0 $second 2>/dev/null" \
    || e2e_fail "both starts kept running; the first said: $(tail -n 5 "$E2E_HOME/a.log"); the second: $(tail -n 5 "$E2E_HOME/b.log")"
if kill -0 "$first" 2>/dev/null; then TAVRI_PID=$first; ended=$second; else TAVRI_PID=$second; ended=$first; fi
wait "$ended" || e2e_fail "the start that handed over ended with $?"
e2e_wait 20 sh -c "grep -q '/work/a.py' '$HOME/.Tavri/history.txt' && grep -q '/work/b.py' '$HOME/.Tavri/history.txt'" \
    || e2e_fail "the running window did not open both files: $(cat "$HOME/.Tavri/history.txt" 2>/dev/null)"
e2e_wait 20 sh -c "xdotool search --onlyvisible --pid $TAVRI_PID >/dev/null 2>&1" || e2e_fail "no Tavri window"
windows=$(xdotool search --onlyvisible --name 'Tavri' | wc -l)
[ "$windows" -eq 1 ] || e2e_fail "$windows Tavri windows"
E2E_WINDOW=$(xdotool search --onlyvisible --pid "$TAVRI_PID" | tail -n 1)
xdotool windowactivate --sync "$E2E_WINDOW" 2>/dev/null || true
e2e_key alt+F4
e2e_wait_exit 10
echo "ok"
