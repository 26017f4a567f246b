#!/usr/bin/env bash
# View > Extensions names a virtual environment for the extensions' packages and runs them anew:
# the extension could not import its package at start; after the environment is typed into the
# field (Enter) and Reload extensions pressed, the new run imports it, without a restart.
source "$(dirname "$0")/lib.sh"
e2e_setup
mkdir -p "$E2E_HOME/.Tavri/extensions"
python3 -m venv --without-pip "$E2E_HOME/env" >/dev/null 2>&1 || e2e_fail "no virtual environment could be made"
SITE=$(ls -d "$E2E_HOME"/env/lib/python3*/site-packages)
mkdir -p "$SITE/tinypkg"
printf 'VALUE = "from the environment"\n' > "$SITE/tinypkg/__init__.py"
cat > "$E2E_HOME/.Tavri/extensions/marker.py" <<'PY'
import os

def main(ide):
    try:
        import tinypkg
        value = tinypkg.VALUE
    except ImportError:
        value = "no package"
    ide.add_page("Marker").add_label(value)
    with open(os.path.join(os.environ["HOME"], "marker.log"), "a") as stream:
        stream.write("main " + value + "\n")
PY
mkdir -p "$XDG_CONFIG_HOME/Tavri"
printf '[General]\nmarker=1\noutline=0\nscratchpad=0\n' > "$XDG_CONFIG_HOME/Tavri/Extensions.conf"
cd "$E2E_HOME"
e2e_start_tavri
e2e_wait "$E2E_BOUND" e2e_file_is "$E2E_HOME/marker.log" "main no package" \
    || e2e_fail "the extension did not run at start: $(cat "$E2E_HOME/marker.log" 2>/dev/null)"

e2e_key ctrl+shift+x
e2e_wait_window "^Extensions$"
e2e_wait_active "$E2E_FOUND"
# The field's label carries the mnemonic that reaches it; Enter takes the folder typed.
e2e_key alt+p
e2e_type "$E2E_HOME/env"
e2e_key Return
e2e_wait "$E2E_BOUND" grep -q "environment=$E2E_HOME/env" "$XDG_CONFIG_HOME/Tavri/Settings.conf" \
    || e2e_fail "the environment was not stored: $(grep -i environment "$XDG_CONFIG_HOME/Tavri/Settings.conf")"
e2e_key alt+r
e2e_wait "$E2E_BOUND" e2e_file_is "$E2E_HOME/marker.log" "$(printf 'main no package\nmain from the environment')" \
    || e2e_fail "Reload did not run the extension anew with the package: $(cat "$E2E_HOME/marker.log" 2>/dev/null)"
kill -0 "$TAVRI_PID" || e2e_fail "Tavri ended on Reload"
e2e_key Escape
e2e_wait_no_window "^Extensions$"
e2e_key alt+F4
e2e_wait_exit
echo "ok"
