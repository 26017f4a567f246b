#!/usr/bin/env bash
# Another program rewrites the open file: the unchanged tab takes the new text, so what is typed
# next goes into it. With changes of its own the tab asks (Return keeps the tab's text), and Save
# asks before writing over the other program's file (Tab moves from Cancel to Save, Space writes).
source "$(dirname "$0")/lib.sh"
e2e_setup
printf 'one\n' > "$E2E_HOME/t.txt"
cd "$E2E_HOME"
e2e_start_tavri t.txt
sleep 1
printf 'two\n' > "$E2E_HOME/t.txt"
sleep 2
e2e_key ctrl+End
e2e_type '3'
e2e_key ctrl+s
e2e_wait 10 e2e_file_is "$E2E_HOME/t.txt" "$(printf 'two\n3')" \
    || e2e_fail "the reloaded text was not what was saved: $(cat "$E2E_HOME/t.txt")"

e2e_type '4'
sleep 1
printf 'other\n' > "$E2E_HOME/t.txt"
sleep 2
e2e_key Return
sleep 1
e2e_key ctrl+s
sleep 1
e2e_key Tab space
e2e_wait 10 e2e_file_is "$E2E_HOME/t.txt" "$(printf 'two\n34')" \
    || e2e_fail "the tab's own text was not written after asking: $(cat "$E2E_HOME/t.txt")"
e2e_key alt+F4
e2e_wait_exit 10
echo "ok"
