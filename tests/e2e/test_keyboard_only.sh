#!/usr/bin/env bash
# The keyboard alone: Ctrl+Tab and Ctrl+Shift+Tab switch tabs, Alt+F and F10 open the File menu
# where its mnemonic saves, Ctrl+G goes to a line. What is saved shows where the caret was.
source "$(dirname "$0")/lib.sh"
e2e_setup
printf 'a\nb\nc\n' > "$E2E_HOME/f.py"
printf 'one\ntwo\nthree\n' > "$E2E_HOME/g.py"
cd "$E2E_HOME"
e2e_start_tavri f.py g.py
e2e_wait_title g.py
e2e_key ctrl+Tab
e2e_wait_title f.py
e2e_key ctrl+shift+Tab
e2e_wait_title g.py
e2e_key ctrl+Next
e2e_wait_title f.py

# Alt+F opens the File menu (a second window of Tavri); S is Save's mnemonic there. The caret of
# a tab opened from the command line is at the end of its text.
e2e_type 'X'
e2e_key alt+f
e2e_wait_window_count 2
e2e_key s
e2e_wait 10 e2e_file_is "$E2E_HOME/f.py" "$(printf 'a\nb\nc\nX')" \
    || e2e_fail "Alt+F then S did not save: $(cat "$E2E_HOME/f.py")"
e2e_wait_window_count 1

# Ctrl+G asks for the line; the caret goes to the start of line 3 of g.py.
e2e_key ctrl+Prior
e2e_wait_title g.py
e2e_key ctrl+g
e2e_wait_window 'Go to line'
e2e_type '3'
e2e_key Return
e2e_wait_no_window 'Go to line'
e2e_type 'Y'
e2e_key F10
e2e_wait_window_count 2
e2e_key s
e2e_wait 10 e2e_file_is "$E2E_HOME/g.py" "$(printf 'one\ntwo\nYthree')" \
    || e2e_fail "Ctrl+G 3 did not put the caret on line 3: $(cat "$E2E_HOME/g.py")"
e2e_key alt+F4
e2e_wait_exit 10
echo "ok"
