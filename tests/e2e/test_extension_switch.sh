#!/usr/bin/env bash
# A user extension is loaded at start, adds its page and hears the file opened from the command
# line; in View > Extensions (Ctrl+Shift+X) a click on its check box switches it off, shows the
# restart prompt, and Later keeps the program running with the new state stored.
source "$(dirname "$0")/lib.sh"
e2e_setup
mkdir -p "$E2E_HOME/.Tavri/extensions"
cat > "$E2E_HOME/.Tavri/extensions/marker.py" <<'PY'
import os

def main(ide):
    log = os.path.join(os.environ["HOME"], "marker.log")
    page = ide.add_page("Marker")
    page.add_label("marker page")
    def opened(path):
        with open(log, "a") as stream:
            stream.write("opened " + os.path.basename(path) + "\n")
    ide.on_tab_opened(opened)
    with open(log, "a") as stream:
        stream.write("main " + ide.language() + "\n")
PY
# The built-in extensions are switched off beforehand, so the list's first item is the user's.
mkdir -p "$XDG_CONFIG_HOME/Tavri"
printf '[General]\nmarker=1\noutline=0\nscratchpad=0\n' > "$XDG_CONFIG_HOME/Tavri/Extensions.conf"
printf 'print(1)\n' > "$E2E_HOME/t.py"
cd "$E2E_HOME"
e2e_start_tavri t.py
e2e_wait "$E2E_BOUND" e2e_file_is "$E2E_HOME/marker.log" "$(printf 'main en\nopened t.py')" \
    || e2e_fail "the extension did not run: $(cat "$E2E_HOME/marker.log" 2>/dev/null)"

e2e_key ctrl+shift+x
e2e_wait "$E2E_BOUND" sh -c 'xdotool search --onlyvisible --name "^Extensions$" >/dev/null 2>&1' \
    || e2e_fail "the extension list did not open"
DIALOG=$(xdotool search --onlyvisible --name "^Extensions$" | tail -n 1)
eval "$(xdotool getwindowgeometry --shell "$DIALOG")"
# Items in list order; where the first item sits in the list depends on the style, so each
# candidate row of the first item is tried until the check box answers (the switch is stored,
# then the prompt shows). A later click while a slow first one is handled meets the modal prompt.
e2e_restart_prompt() { xdotool search --onlyvisible --name "^Restart now$" >/dev/null 2>&1; }
e2e_answered() { e2e_restart_prompt || grep -q '^marker=0$' "$XDG_CONFIG_HOME/Tavri/Extensions.conf"; }
for dy in 22 20 24 18 26; do
    for dx in 22 20 24 18 26; do
        xdotool mousemove $((X + dx)) $((Y + dy)) click 1
        e2e_wait 1 e2e_answered && break 2
    done
done
e2e_wait "$E2E_BOUND" e2e_restart_prompt || e2e_fail "no restart prompt after a click on the check box"
grep -q '^marker=0$' "$XDG_CONFIG_HOME/Tavri/Extensions.conf" \
    || e2e_fail "the switch was not stored before the prompt: $(cat "$XDG_CONFIG_HOME/Tavri/Extensions.conf")"
# Later: Tab moves from the default Restart button to Later.
e2e_key Tab space
e2e_wait "$E2E_BOUND" sh -c '! xdotool search --onlyvisible --name "^Restart now$" >/dev/null 2>&1' \
    || e2e_fail "the restart prompt stayed open"
# Escape reaches the list only after Later is handled: a program ending after Later is gone by then.
e2e_key Escape
e2e_wait "$E2E_BOUND" sh -c '! xdotool search --onlyvisible --name "^Extensions$" >/dev/null 2>&1' \
    || e2e_fail "the extension list stayed open"
kill -0 "$TAVRI_PID" || e2e_fail "Tavri ended after Later"
e2e_key alt+F4
e2e_wait_exit
grep -q '^marker=0$' "$XDG_CONFIG_HOME/Tavri/Extensions.conf" || e2e_fail "the switch was lost at exit"
echo "ok"
