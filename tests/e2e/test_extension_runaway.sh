#!/usr/bin/env bash
# Extension code that never returns does not take the window: an endless loop in `main` and a
# sleep at import delay the window by the time limit only, and an endless button callback is stopped so Alt+F4 still closes
# Tavri. Started with the plain PATH of a desktop menu, an extension still imports Python's
# compiled standard modules (the interpreter's home follows the library linked, not PATH).
source "$(dirname "$0")/lib.sh"
e2e_setup
EXT=$E2E_HOME/.Tavri/extensions
mkdir -p "$EXT"
cat > "$EXT/spin_main.py" <<'PY'
def main(ide):
    while True:
        pass
PY
cat > "$EXT/spin_button.py" <<'PY'
import os

def main(ide):
    page = ide.add_page("Spin")
    def spin():
        with open(os.path.join(os.environ["HOME"], "spin.log"), "a") as stream:
            stream.write("clicked\n")
        while True:
            pass
    button = page.add_button("Spin", spin)
    # Clicked once the window is up, as a user's click would run it.
    ide.call_later(500, button.click)
PY
# Held at its import, in a call that blocks: the interpreter starts on a worker thread, but the
# extensions load on the window's thread, where the time limit interrupts them.
cat > "$EXT/sleep_load.py" <<'PY'
import time
time.sleep(3600)

def main(ide):
    pass
PY
cat > "$EXT/stdlib.py" <<'PY'
import os
import math, struct, zlib, datetime, unicodedata, socket, subprocess

def main(ide):
    with open(os.path.join(os.environ["HOME"], "stdlib.log"), "w") as stream:
        stream.write("imports ok %d\n" % math.isqrt(49))
PY
cd "$E2E_HOME"
STARTED=$SECONDS
PATH=/usr/local/bin:/usr/bin:/bin e2e_start_tavri
# The sleep at import and the loop in main hold the start for the time limit (3 s) each, no longer.
[ $((SECONDS - STARTED)) -le 15 ] || e2e_fail "the window took $((SECONDS - STARTED)) s to appear"
e2e_wait 10 e2e_file_is "$E2E_HOME/stdlib.log" "imports ok 7" \
    || e2e_fail "compiled standard modules did not import: $(cat "$E2E_HOME/tavri.log")"
e2e_wait 10 e2e_file_is "$E2E_HOME/spin.log" "clicked" || e2e_fail "the button callback did not run"
# The callback spins now: the window answers Alt+F4 once it has been stopped.
xdotool windowactivate "$E2E_WINDOW" 2>/dev/null || true
CLOSING=$SECONDS
e2e_key alt+F4
e2e_wait_exit 15
[ $((SECONDS - CLOSING)) -le 10 ] || e2e_fail "Alt+F4 took $((SECONDS - CLOSING)) s"
e2e_file_is "$E2E_HOME/spin.log" "clicked" || e2e_fail "the stopped callback ran again: $(cat "$E2E_HOME/spin.log")"
echo "ok"
