#!/usr/bin/env bash
# A start keeps the extensions' compiled code in the user's cache folder and the next start runs
# that code rather than compiling the file again; a file changed since is compiled anew. The kept
# code is told apart by a string changed in the cached file alone.
source "$(dirname "$0")/lib.sh"
e2e_setup
mkdir -p "$E2E_HOME/.Tavri/extensions"
cat > "$E2E_HOME/.Tavri/extensions/marker.py" <<'PY'
import os

TAG = "from-the-source"

def main(ide):
    with open(os.path.join(os.environ["HOME"], "marker.log"), "a") as stream:
        stream.write(TAG + "\n")
PY
mkdir -p "$XDG_CONFIG_HOME/Tavri"
printf '[General]\nmarker=1\noutline=0\nscratchpad=0\n' > "$XDG_CONFIG_HOME/Tavri/Extensions.conf"
cd "$E2E_HOME"

start_and_close() {
    : > "$E2E_HOME/marker.log"
    e2e_start_tavri
    e2e_wait "$E2E_BOUND" grep -q . "$E2E_HOME/marker.log" || e2e_fail "the extension did not run"
    e2e_key alt+F4
    e2e_wait_exit
}

start_and_close
[ "$(cat "$E2E_HOME/marker.log")" = "from-the-source" ] || e2e_fail "first start: $(cat "$E2E_HOME/marker.log")"
cached=$(grep -l "marker.py" "$XDG_CACHE_HOME"/tavri/extensions/*.pyc 2>/dev/null | head -n 1)
[ -n "$cached" ] || e2e_fail "no compiled code was kept: $(ls -R "$XDG_CACHE_HOME" 2>&1)"

# Same length, so the cached code stays well formed.
python3 - "$cached" <<'PY'
import sys
path = sys.argv[1]
data = open(path, "rb").read()
assert data.count(b"from-the-source") == 1, data
open(path, "wb").write(data.replace(b"from-the-source", b"from-the-cache!"))
PY
start_and_close
[ "$(cat "$E2E_HOME/marker.log")" = "from-the-cache!" ] || e2e_fail "the kept code did not run: $(cat "$E2E_HOME/marker.log")"

echo "# changed" >> "$E2E_HOME/.Tavri/extensions/marker.py"
start_and_close
[ "$(cat "$E2E_HOME/marker.log")" = "from-the-source" ] || e2e_fail "a changed file ran old code: $(cat "$E2E_HOME/marker.log")"

# The loader's own helpers are kept compiled as well. A copy cut short is compiled anew and
# replaced, and the start goes on as usual.
loader="$XDG_CACHE_HOME/tavri/extensions/loader.pyc"
[ -s "$loader" ] || e2e_fail "the loader's code was not kept: $(ls "$XDG_CACHE_HOME/tavri/extensions")"
whole=$(stat -c %s "$loader")
truncate -s 100 "$loader"
start_and_close
[ "$(cat "$E2E_HOME/marker.log")" = "from-the-source" ] || e2e_fail "with the loader's copy cut short: $(cat "$E2E_HOME/marker.log")"
[ "$(stat -c %s "$loader")" = "$whole" ] || e2e_fail "the loader's copy was not replaced: $(stat -c %s "$loader") bytes, not $whole"
echo "ok"
