#!/usr/bin/env bash
# A large file is still coming in when the user closes the window: the program ends at once and
# writes nothing over the file. A small extension tells whether the text was in when the window
# closed: the tab-opened callback comes only once the whole text is in.
source "$(dirname "$0")/lib.sh"
e2e_setup
mkdir -p "$E2E_HOME/.Tavri/extensions" "$XDG_CONFIG_HOME/Tavri"
cat > "$E2E_HOME/.Tavri/extensions/probe.py" <<'PY'
import os

def main(ide):
    log = os.path.join(os.environ["HOME"], "probe.log")
    def note(text):
        with open(log, "a") as stream:
            stream.write(text + "\n")
    ide.on_tab_opened(lambda path: note("opened " + os.path.basename(path)))
    note("started")
PY
printf '[General]\nprobe=1\noutline=0\nscratchpad=0\n' > "$XDG_CONFIG_HOME/Tavri/Extensions.conf"
python3 -c 'import sys; sys.stdout.write("value = read(data, \"utf-8\") + 0x10  # one line of code\n" * 700000)' > "$E2E_HOME/big.py"
sum_before=$(md5sum < "$E2E_HOME/big.py")
cd "$E2E_HOME"
e2e_start_tavri big.py
# The tab is in the window (its name in the title) while its text is still coming in.
e2e_wait_title big.py
e2e_file_is "$E2E_HOME/probe.log" "started" || e2e_fail "the probe extension did not start: $(cat "$E2E_HOME/probe.log" 2>/dev/null)"
e2e_key alt+F4
e2e_wait_exit
# Had the text been in before the window closed, the probe would have heard the tab open.
e2e_file_is "$E2E_HOME/probe.log" "started" || e2e_fail "the file was no longer loading when the window closed: $(cat "$E2E_HOME/probe.log")"
[ "$(md5sum < "$E2E_HOME/big.py")" = "$sum_before" ] || e2e_fail "the file changed"
echo "ok"
