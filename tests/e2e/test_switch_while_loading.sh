#!/usr/bin/env bash
# While a large file is still coming in, the user switches to another tab, types and saves there,
# switches back and forth, and closes the window: the window answers throughout, the small file
# gets what was typed, and the large one is never written.
source "$(dirname "$0")/lib.sh"
e2e_setup
python3 -c 'import sys; sys.stdout.write("value = read(data, \"utf-8\") + 0x10  # one line of code\n" * 700000)' > "$E2E_HOME/big.py"
printf 'start\n' > "$E2E_HOME/small.txt"
sum_before=$(md5sum < "$E2E_HOME/big.py")
cd "$E2E_HOME"
e2e_start_tavri small.txt big.py
# The large file's tab is the current one and still loading; the small file's tab is the first
# one, a click away (the tab bar sits above the editor, right of the file tree).
# The window's title names the tab that has become current.
click_tab() { xdotool mousemove --window "$E2E_WINDOW" "$1" 35 click 1; e2e_wait_title "$2 - "; }
e2e_wait_title "big.py - "
click_tab 250 small.txt
e2e_key ctrl+End
e2e_type 'typed while loading'
e2e_key ctrl+s
e2e_wait "$E2E_BOUND" e2e_file_is "$E2E_HOME/small.txt" "$(printf 'start\ntyped while loading')" \
    || e2e_fail "typing and saving in another tab did not work while a file was loading"
click_tab 345 big.py
click_tab 250 small.txt
click_tab 345 big.py
kill -0 "$TAVRI_PID" 2>/dev/null || e2e_fail "Tavri ended while tabs were switched"
[ -n "${E2E_SHOTS:-}" ] && e2e_screenshot "$E2E_SHOTS/switch-while-loading.png"
e2e_key alt+F4
e2e_wait_exit
[ "$(md5sum < "$E2E_HOME/big.py")" = "$sum_before" ] || e2e_fail "the large file changed"
echo "ok"
