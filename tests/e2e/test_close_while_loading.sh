#!/usr/bin/env bash
# A large file is still coming in when the user closes the window: the program ends at once and
# writes nothing over the file.
source "$(dirname "$0")/lib.sh"
e2e_setup
python3 -c 'import sys; sys.stdout.write("value = read(data, \"utf-8\") + 0x10  # one line of code\n" * 700000)' > "$E2E_HOME/big.py"
sum_before=$(md5sum < "$E2E_HOME/big.py")
cd "$E2E_HOME"
e2e_start_tavri big.py
# The tab is in the window (its name in the title) while its text is still coming in.
e2e_wait_title big.py
e2e_key alt+F4
e2e_wait_exit
[ "$(md5sum < "$E2E_HOME/big.py")" = "$sum_before" ] || e2e_fail "the file changed"
echo "ok"
