#!/usr/bin/env bash
# Settings by keyboard: the font size typed as 400 and then 9 leaves the editors showing their
# text and line numbers at once (they stayed blank until the caret moved). In the language list a
# right-click on a built-in language opens a menu that stays after the button's release, with
# Remove disabled; Escape closes it, and one opened with the Menu key, while Settings stays open.
source "$(dirname "$0")/lib.sh"
e2e_setup
python3 -c 'import sys; sys.stdout.write("".join("value_%d = read(data) + 0x10  # code\n" % i for i in range(60)))' > "$E2E_HOME/a.py"
python3 -c 'import sys; sys.stdout.write("{\n" + "".join("  \"key_%d\": [1, 2, 3, \"text\"],\n" % i for i in range(60)) + "  \"end\": 0\n}\n")' > "$E2E_HOME/b.json"
cd "$E2E_HOME"
e2e_start_tavri a.py b.json
e2e_wait_title b.json
registry="$HOME/.Tavri/languages.json"
e2e_wait "$E2E_BOUND" test -s "$registry" || e2e_fail "no language registry was written"
registry_before=$(cat "$registry")

# The editor sits right of the file tree (215 pixels by default) below the tab bar: the numbers
# in its left 40 pixels, the text from 80 pixels on.
numbers_share() { e2e_dark_share "$E2E_WINDOW" 222 70 40 200; }
text_share() { e2e_dark_share "$E2E_WINDOW" 300 70 300 200; }
shows_text() {
    awk -v n="$(numbers_share)" -v t="$(text_share)" 'BEGIN { exit !(n > 0.005 && t > 0.005) }'
}
e2e_wait "$E2E_BOUND" shows_text || e2e_fail "the editor showed no text at first (numbers $(numbers_share), text $(text_share))"

open_settings() {
    # Alt reaches the menu bar at File; Edit and View lie between it and Settings.
    e2e_key alt
    e2e_key Right Right Right Return
    e2e_wait_window '^Settings$'
    SETTINGS=$E2E_FOUND
    e2e_wait_active "$SETTINGS"
}
open_settings
# The family box has the focus at first; the size box follows it.
e2e_key Tab ctrl+a
e2e_type 400
e2e_key ctrl+a
e2e_type 9
e2e_key Escape
e2e_wait_no_window '^Settings$'
e2e_wait_active "$E2E_WINDOW"
[ -n "${E2E_SHOTS:-}" ] && e2e_screenshot "$E2E_SHOTS/font-size-9.png"
e2e_wait "$E2E_BOUND" shows_text \
    || e2e_fail "the editor stayed blank after the font change (numbers $(numbers_share), text $(text_share))"
# The other tab too, once current.
e2e_key ctrl+Tab
e2e_wait_title a.py
e2e_wait "$E2E_BOUND" shows_text \
    || e2e_fail "the other tab was blank after the font change (numbers $(numbers_share), text $(text_share))"

open_settings
eval "$(xdotool getwindowgeometry --shell "$SETTINGS")"
# The language list fills the right third of the upper row; "Python" is its first item.
xdotool mousemove --window "$SETTINGS" $((WIDTH - 30)) 22 click 3
e2e_wait_window_count 3
e2e_key Escape
# Right-click below the items and Add: the name dialog comes only when Escape closed the menu and
# left Settings open (a closed Settings, or a menu still open, takes this click instead).
add_then_cancel() {
    xdotool mousemove --window "$SETTINGS" $((WIDTH - 30)) $((HEIGHT / 2)) click 3
    e2e_wait_window_count 3
    e2e_key Down Return
    e2e_wait_window '^Name$'
    e2e_key Escape
    e2e_wait_no_window '^Name$'
}
add_then_cancel
# The right-click made "Python" current and gave the list the keyboard: the Menu key opens the
# same menu over it.
e2e_key Menu
e2e_wait_window_count 3
e2e_key Escape
add_then_cancel
[ "$(cat "$registry")" = "$registry_before" ] || e2e_fail "the registry changed: $(cat "$registry")"
e2e_key Escape
e2e_wait_no_window '^Settings$'
e2e_key alt+F4
e2e_wait_exit
echo "ok"
