#!/usr/bin/env bash
# A Python file with a line of 300,000 characters opens, takes typing and saves at once: the long
# line is shown without colours instead of being matched against every rule at each paint and key.
# It is laid out in rows of 1,000 characters; End and Delete act on the line as written.
source "$(dirname "$0")/lib.sh"
e2e_setup
long=$(head -c 300000 < <(yes "value = print(self, 0x1F, 'text', None) and" | tr '\n' ' '))
printf 'x = 1\n%s\n' "$long" > "$E2E_HOME/t.py"
cd "$E2E_HOME"
e2e_start_tavri t.py
# Typed at once, while the file may still be loading: the keys and the Save wait for its text.
e2e_type 'y = 2 #'
e2e_key ctrl+s
e2e_wait "$E2E_BOUND" e2e_file_is "$E2E_HOME/t.py" "$(printf 'x = 1\n%s\ny = 2 #' "$long")" \
    || e2e_fail "typed text was not saved in time"
# End goes to the end of the line, not of its first row: a character typed there, then Delete
# joins the next line to it.
e2e_key ctrl+Home Down End
e2e_type 'Z'
e2e_key Delete ctrl+s
e2e_wait "$E2E_BOUND" e2e_file_is "$E2E_HOME/t.py" "$(printf 'x = 1\n%sZy = 2 #' "$long")" \
    || e2e_fail "End and Delete in a long line did not act on the line as written"
[ -n "${E2E_SHOTS:-}" ] && e2e_screenshot "$E2E_SHOTS/long-line.png"
e2e_key alt+F4
e2e_wait_exit
echo "ok"
