#!/usr/bin/env bash
# Text typed into two files survives SIGKILL: the next start offers both, Enter recovers them into
# changed tabs without touching the files, and Ctrl+S then saves the recovered text.
source "$(dirname "$0")/lib.sh"
e2e_setup
printf 'first\n' > "$E2E_HOME/a.txt"
# Non-ASCII text is in the file itself: xdotool types such characters unreliably.
printf 'süß\n' > "$E2E_HOME/b.txt"
RECOVERY=$E2E_HOME/.Tavri/recovery
cd "$E2E_HOME"

e2e_start_tavri a.txt
e2e_type 'alpha'
e2e_wait "$E2E_BOUND" sh -c "[ \$(ls '$RECOVERY'/*.rec 2>/dev/null | wc -l) -eq 1 ]" || e2e_fail "no recovery copy for a.txt"
# A later start hands b.txt to the running window, where it becomes the current tab.
"$TAVRI" b.txt </dev/null >/dev/null 2>&1
e2e_wait_title b.txt
e2e_type 'beta'
e2e_wait "$E2E_BOUND" sh -c "[ \$(ls '$RECOVERY'/*.rec 2>/dev/null | wc -l) -eq 2 ]" || e2e_fail "no recovery copy for b.txt"
# The copy follows the last key by a second: wait for the whole text to be in it.
e2e_wait "$E2E_BOUND" sh -c "grep -q 'beta' '$RECOVERY'/*.rec" || e2e_fail "the recovery copy of b.txt lacks the last keys"
{ kill -KILL "$TAVRI_PID"; wait "$TAVRI_PID"; } 2>/dev/null || true
TAVRI_PID=
[ "$(stat -c %a "$RECOVERY")" = 700 ] || e2e_fail "the recovery folder is readable by others"
for entry in "$RECOVERY"/*.rec; do
    [ "$(stat -c %a "$entry")" = 600 ] || e2e_fail "a recovery copy is readable by others"
done

e2e_start_tavri
# The dialog is modal and its default button recovers everything.
e2e_wait "$E2E_BOUND" sh -c "xdotool search --onlyvisible --name 'Recover unsaved text' >/dev/null 2>&1" \
    || e2e_fail "the recovery dialog did not appear"
xdotool windowactivate --sync "$(xdotool search --onlyvisible --name 'Recover unsaved text' | head -n 1)" 2>/dev/null || true
e2e_key Return
e2e_wait "$E2E_BOUND" sh -c "! xdotool search --onlyvisible --name 'Recover unsaved text' >/dev/null 2>&1" \
    || e2e_fail "the recovery dialog stayed open"
# The files on disk are untouched until a save.
e2e_file_is a.txt 'first' || e2e_fail "a.txt was written by recovery: $(cat a.txt)"
e2e_file_is b.txt 'süß' || e2e_fail "b.txt was written by recovery: $(cat b.txt)"
# Copies are recovered oldest first, so b.txt is the current tab; a.txt stays changed and unsaved.
# As a user would, wait until the main window is active again before pressing keys.
e2e_wait "$E2E_BOUND" sh -c "xdotool getactivewindow getwindowname 2>/dev/null | grep -q 'b.txt'" \
    || e2e_fail "the main window did not become active with b.txt current"
e2e_key ctrl+s
e2e_wait "$E2E_BOUND" e2e_file_is b.txt "$(printf 'süß\nbeta')" || e2e_fail "Ctrl+S did not save the recovered text: $(cat b.txt)"
e2e_file_is a.txt 'first' || e2e_fail "a.txt was written: $(cat a.txt)"
echo "ok"
