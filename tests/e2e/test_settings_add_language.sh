#!/usr/bin/env bash
# The settings dialog opened from the menu bar by keyboard; a right-click below the language list's
# items offers Add, which asks for a name and writes the new language to languages.json at once.
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_start_tavri
registry="$HOME/.Tavri/languages.json"
e2e_wait "$E2E_BOUND" test -s "$registry" || e2e_fail "no language registry was written"

# Alt reaches the menu bar at File; with no tab open Edit is disabled and passed over, so two
# steps right lead past View to Settings.
e2e_key alt
e2e_key Right Right Return
e2e_wait "$E2E_BOUND" sh -c "xdotool search --onlyvisible --name '^Settings\$' >/dev/null" || e2e_fail "the settings dialog did not open"
dialog=$(xdotool search --onlyvisible --name '^Settings$' | tail -n 1)
eval "$(xdotool getwindowgeometry --shell "$dialog")"

# The language list fills the right third of the upper row; its four items sit at its top.
xdotool mousemove --window "$dialog" $((WIDTH - 30)) $((HEIGHT / 2)) click 3
e2e_wait_window_count 3
e2e_key Down Return
e2e_wait "$E2E_BOUND" sh -c "xdotool search --onlyvisible --name '^Name\$' >/dev/null" || e2e_fail "Add did not ask for a name"
e2e_type 'Lua'
e2e_key Return
e2e_wait "$E2E_BOUND" grep -q '"Lua": {"highlight": "", "file_formats": \[\], "start_command": "", "debug_command": ""}}$' "$registry" \
    || e2e_fail "languages.json did not get the new language: $(cat "$registry")"

e2e_key Escape
e2e_wait "$E2E_BOUND" sh -c "! xdotool search --onlyvisible --name '^Settings\$' >/dev/null" || e2e_fail "the settings dialog stayed open"
e2e_key alt+F4
e2e_wait_exit
echo "ok"
