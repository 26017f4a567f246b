#!/usr/bin/env bash
# An extension that crashes the process in `main` ends that start before a window appears; the
# next start shows the window, says which extension it skipped and offers to switch it off;
# Enter (Switch off) stores it off, and the start after that runs without it and without asking.
source "$(dirname "$0")/lib.sh"
e2e_setup
EXT=$E2E_HOME/.Tavri/extensions
mkdir -p "$EXT"
cat > "$EXT/crasher.py" <<'PY'
import ctypes, os

def main(ide):
    with open(os.path.join(os.environ["HOME"], "crasher.log"), "a") as stream:
        stream.write("main\n")
    ctypes.string_at(0)
PY
cd "$E2E_HOME"
status=0
timeout 60 "$TAVRI" </dev/null >"$E2E_HOME/first.log" 2>&1 || status=$?
# A signal's status, or 1 where a sanitizer build catches the crash and reports it.
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || e2e_fail "the first start did not crash (status $status)"
e2e_file_is "$E2E_HOME/crasher.log" "main" || e2e_fail "the crashing extension did not run"

e2e_start_tavri
e2e_wait 10 sh -c 'xdotool search --onlyvisible --name "^Extensions skipped$" >/dev/null 2>&1' \
    || e2e_fail "the second start did not say which extension it skipped"
BOX=$(xdotool search --onlyvisible --name "^Extensions skipped$" | head -n 1)
xdotool windowactivate --sync "$BOX" 2>/dev/null || true
e2e_key Return
e2e_wait 5 sh -c '! xdotool search --onlyvisible --name "^Extensions skipped$" >/dev/null 2>&1' \
    || e2e_fail "the box stayed open"
e2e_wait 5 sh -c "grep -q '^crasher=0$' '$XDG_CONFIG_HOME/Tavri/Extensions.conf'" \
    || e2e_fail "the skipped extension was not switched off: $(cat "$XDG_CONFIG_HOME/Tavri/Extensions.conf")"
e2e_file_is "$E2E_HOME/crasher.log" "main" || e2e_fail "the skipped extension ran"
xdotool windowactivate --sync "$E2E_WINDOW" 2>/dev/null || true
e2e_key alt+F4
e2e_wait_exit 10
! ls "$E2E_HOME/.Tavri" | grep -q '^extension-start-' || e2e_fail "a start record was left after a clean exit"

e2e_start_tavri
# The record goes once the event loop turns, after the box would have been shown.
no_record() { ! ls "$E2E_HOME/.Tavri" | grep -q '^extension-start-'; }
e2e_wait 10 no_record || e2e_fail "the third start did not finish starting"
! xdotool search --onlyvisible --name "^Extensions skipped$" >/dev/null 2>&1 || e2e_fail "the third start asked again"
e2e_file_is "$E2E_HOME/crasher.log" "main" || e2e_fail "the switched-off extension ran"
e2e_key alt+F4
e2e_wait_exit 10
echo "ok"
