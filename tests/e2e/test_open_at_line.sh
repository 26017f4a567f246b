#!/usr/bin/env bash
# "tavri +3 f.py" puts the caret at the start of line 3; "g.py:2" on a second start does the same
# in the running window. What is typed there and saved shows where the caret was.
source "$(dirname "$0")/lib.sh"
e2e_setup
printf 'a\nb\nc\nd\ne\n' > "$E2E_HOME/f.py"
printf 'one\ntwo\nthree\n' > "$E2E_HOME/g.py"
cd "$E2E_HOME"
e2e_start_tavri +3 f.py
e2e_wait 10 sh -c "xdotool getwindowname $E2E_WINDOW | grep -q f.py" || e2e_fail "f.py did not open"
e2e_type 'X'
e2e_key ctrl+s
e2e_wait 10 e2e_file_is "$E2E_HOME/f.py" "$(printf 'a\nb\nXc\nd\ne')" \
    || e2e_fail "the caret was not on line 3: $(cat "$E2E_HOME/f.py")"
timeout 20 "$TAVRI" g.py:2 >"$E2E_HOME/second.log" 2>&1 || e2e_fail "second start did not end by itself: $?"
e2e_wait 10 sh -c "xdotool getwindowname $E2E_WINDOW | grep -q g.py" \
    || e2e_fail "the running window did not open g.py: $(xdotool getwindowname "$E2E_WINDOW")"
e2e_type 'Y'
e2e_key ctrl+s
e2e_wait 10 e2e_file_is "$E2E_HOME/g.py" "$(printf 'one\nYtwo\nthree')" \
    || e2e_fail "the handed-over line was not kept: $(cat "$E2E_HOME/g.py")"
e2e_key alt+F4
e2e_wait_exit 10
echo "ok"
