#!/usr/bin/env bash
# Ctrl+Shift+F searches the open file's folder; Down and Enter on the result open its file with the
# match selected, so what is typed replaces the match. Ctrl+H, a query, Tab, a replacement and
# Ctrl+Alt+Enter replace every match; Escape closes the window once they are in; the saved bytes
# show both.
source "$(dirname "$0")/lib.sh"
e2e_setup
mkdir -p "$E2E_HOME/proj/src" "$E2E_HOME/proj/.git"
printf 'apple pie\n' > "$E2E_HOME/proj/three.txt"
printf 'first\nsecond\nthe quokka line\nfourth\n' > "$E2E_HOME/proj/src/two.py"
printf 'quokka\n' > "$E2E_HOME/proj/.git/ignored"
cd "$E2E_HOME/proj"
e2e_start_tavri three.txt
e2e_wait_title three.txt

e2e_key ctrl+shift+f
e2e_wait_dialog_active
e2e_type 'quokka'
e2e_key Return
# The title says what was found once the search has ended: one line, .git left out.
e2e_wait_window 'Find in files: 1 lines in 1 files'
e2e_key Down Return
e2e_wait_title two.py
e2e_wait_active "$E2E_WINDOW"
e2e_type 'X'
e2e_key ctrl+s
e2e_wait "$E2E_BOUND" e2e_file_is "$E2E_HOME/proj/src/two.py" "$(printf 'first\nsecond\nthe X line\nfourth')" \
    || e2e_fail "the match was not selected at its line: $(cat "$E2E_HOME/proj/src/two.py")"

e2e_key ctrl+h
e2e_wait_window '^Replace$'
e2e_wait_dialog_active
e2e_type 'i'
e2e_key Tab
e2e_type 'I'
e2e_key ctrl+alt+Return Escape
e2e_wait_no_window '^Replace$'
e2e_wait_active "$E2E_WINDOW"
e2e_key ctrl+s
e2e_wait "$E2E_BOUND" e2e_file_is "$E2E_HOME/proj/src/two.py" "$(printf 'fIrst\nsecond\nthe X lIne\nfourth')" \
    || e2e_fail "Replace all did not replace both: $(cat "$E2E_HOME/proj/src/two.py")"
# One Undo takes both back.
e2e_key ctrl+z ctrl+s
e2e_wait "$E2E_BOUND" e2e_file_is "$E2E_HOME/proj/src/two.py" "$(printf 'first\nsecond\nthe X line\nfourth')" \
    || e2e_fail "one Undo did not take Replace all back: $(cat "$E2E_HOME/proj/src/two.py")"
e2e_key alt+F4
e2e_wait_exit
echo "ok"
