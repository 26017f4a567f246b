#!/usr/bin/env bash
# A file named by a relative path runs in its own folder with F5, and the last-run record holds
# its full path.
source "$(dirname "$0")/lib.sh"
e2e_setup
mkdir -p "$E2E_HOME/.Tavri" "$E2E_HOME/proj"
printf '{"Shell": {"highlight": "", "file_formats": ["sh"], "start_command": "bash \\"{filename}\\"", "debug_command": ""}}' \
    > "$E2E_HOME/.Tavri/languages.json"
printf 'pwd > where.txt\n' > "$E2E_HOME/proj/hello.sh"
cd "$E2E_HOME/proj"
e2e_start_tavri hello.sh
e2e_key F5
e2e_wait "$E2E_BOUND" e2e_file_is "$E2E_HOME/proj/where.txt" "$E2E_HOME/proj" \
    || e2e_fail "the run did not happen in the file's folder: $(cat "$E2E_HOME/proj/where.txt" 2>&1)"
[ ! -e /hello.sh.output ] || e2e_fail "an exit-code file was left in /"
e2e_key alt+F4
e2e_wait_exit
# The record's key is the path in hexadecimal.
grep -q "$(printf '%s' "$E2E_HOME/proj/hello.sh" | od -An -tx1 | tr -d ' \n')" "$XDG_CONFIG_HOME/Tavri/Last.conf" \
    || e2e_fail "the last-run record does not hold the full path: $(cat "$XDG_CONFIG_HOME/Tavri/Last.conf")"
echo "ok"
