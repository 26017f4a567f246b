#!/usr/bin/env bash
# Keys typed right after start reach the tab (the caret starts at the end) of the file named on the command line; Ctrl+S saves
# it, the window frame has the program's icon, and Alt+F4 ends the program.
source "$(dirname "$0")/lib.sh"
e2e_setup
printf 'print(1)\n' > "$E2E_HOME/t.py"
cd "$E2E_HOME"
e2e_start_tavri t.py
e2e_type 'x = 2 #'
e2e_key ctrl+s
e2e_wait "$E2E_BOUND" e2e_file_is "$E2E_HOME/t.py" "$(printf 'print(1)\nx = 2 #')" \
    || e2e_fail "typed text was not saved: $(cat "$E2E_HOME/t.py")"
# The program's own sizes (a window without an icon of its own gets one of 48 x 48 only).
sizes=$(xprop -id "$(xdotool getactivewindow)" _NET_WM_ICON 2>/dev/null | grep -o "Icon ([0-9 x]*)" | tr '\n' ' ')
[[ "$sizes" == *"16 x 16"*"32 x 32"* ]] || e2e_fail "the window has not the program's icon: $sizes"
e2e_key alt+F4
e2e_wait_exit
echo "ok"
