#!/usr/bin/env bash
# Another program rewrites the open file: the unchanged tab takes the new text, so what is typed
# next goes into it. With changes of its own the tab asks (Return keeps the tab's text), and Save
# asks before writing over the other program's file (Tab moves from Cancel to Save, Space writes).
source "$(dirname "$0")/lib.sh"
e2e_setup
printf 'one\n' > "$E2E_HOME/t.txt"
cd "$E2E_HOME"
e2e_start_tavri t.txt
e2e_wait_title t.txt
# The first line's text, right of the line numbers (the tree takes the left 215 pixels): the
# caret waits on the second line, so only new text changes these pixels.
first_line() { e2e_region_sum "$E2E_WINDOW" 266 52 150 12; }
shown=$(first_line)
printf 'two\n' > "$E2E_HOME/t.txt"
first_line_changed() { [ "$(first_line)" != "$shown" ]; }
e2e_wait "$E2E_BOUND" first_line_changed || e2e_fail "the tab did not take the new text"
e2e_key ctrl+End
e2e_type '3'
e2e_key ctrl+s
e2e_wait "$E2E_BOUND" e2e_file_is "$E2E_HOME/t.txt" "$(printf 'two\n3')" \
    || e2e_fail "the reloaded text was not what was saved: $(cat "$E2E_HOME/t.txt")"

e2e_type '4'
# The tab holds text of its own once its recovery copy (a second after the key) has it.
e2e_wait "$E2E_BOUND" sh -c "grep -qx '34' '$HOME'/.Tavri/recovery/*.rec 2>/dev/null" \
    || e2e_fail "the typed key did not reach the tab"
printf 'other\n' > "$E2E_HOME/t.txt"
e2e_wait_window '^Warning$'
e2e_wait_dialog_active
e2e_key Return
e2e_wait_no_window '^Warning$'
e2e_wait_active "$E2E_WINDOW"
e2e_key ctrl+s
e2e_wait_window '^Warning$'
e2e_wait_dialog_active
e2e_key Tab space
e2e_wait "$E2E_BOUND" e2e_file_is "$E2E_HOME/t.txt" "$(printf 'two\n34')" \
    || e2e_fail "the tab's own text was not written after asking: $(cat "$E2E_HOME/t.txt")"
e2e_key alt+F4
e2e_wait_exit
echo "ok"
