#!/usr/bin/env bash
# Keys typed while a large file is still loading are not lost: once the text is in they go in at
# the caret (the end of the file, where a tab opens), and the Save pressed after them writes them.
source "$(dirname "$0")/lib.sh"
e2e_setup
python3 -c 'import sys; sys.stdout.write("value = read(data, \"utf-8\") + 0x10  # one line of code\n" * 700000)' > "$E2E_HOME/big.py"
size_before=$(stat -c %s "$E2E_HOME/big.py")
sum_before=$(md5sum < "$E2E_HOME/big.py")
typed='# typed while loading'
cd "$E2E_HOME"
e2e_start_tavri big.py
e2e_wait_title big.py
e2e_type "$typed"
e2e_key ctrl+s
[ -n "${E2E_SHOTS:-}" ] && e2e_screenshot "$E2E_SHOTS/type-while-loading.png"
e2e_wait "$E2E_BOUND" sh -c "[ \$(stat -c %s big.py) -eq $((size_before + ${#typed})) ]" \
    || e2e_fail "the keys typed while loading were not saved: $(tail -c 60 big.py)"
[ "$(head -c "$size_before" big.py | md5sum)" = "$sum_before" ] || e2e_fail "the file's own text changed"
[ "$(tail -c ${#typed} big.py)" = "$typed" ] || e2e_fail "the keys went in elsewhere: $(tail -c 60 big.py)"
e2e_key alt+F4
e2e_wait_exit
echo "ok"
