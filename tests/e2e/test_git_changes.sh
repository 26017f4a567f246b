#!/usr/bin/env bash
# Changes at a glance: a project whose repository has a modified file shows the file's mark in the
# tree and a changed-line strip in the editor's gutter (both in the "changed" colour), and
# Ctrl+Alt+D (Git > Show changes) opens the coloured diff window, which Escape closes.
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_git_repo "$E2E_HOME/repo"
printf '{"name": "repo", "start_command": "", "debug_command": "", "git": "true"}' > "$repo/.tavriproject"
for n in 1 2 3 4 5 6; do printf 'line %s\n' "$n"; done > "$repo/a.txt"
git_in add -A
git_in commit -qm first
sed -i 's/line 3/line three/' "$repo/a.txt"
cd "$E2E_HOME"
e2e_start_tavri
# Git > Open on the repository opens it as the project.
e2e_git_open "$repo"
# A second start hands the file to the running window.
"$TAVRI" "$repo/a.txt" </dev/null >/dev/null 2>&1
e2e_wait_title "a.txt"

# The share of pixels in the rectangle $2 x $3 at $4,$5 of the main window within a few per cent
# of colour $1.
colour_share() {
    import -window "$E2E_WINDOW" png:- 2>/dev/null | convert png:- -crop "${2}x${3}+${4}+${5}" +repage \
        -fuzz 6% -fill black +opaque "$1" -fill white -opaque "$1" -colorspace Gray -format '%[fx:mean]' info:
}
has_colour() { [ "$(colour_share "$@" | awk '{ print ($1 > 0) }')" = 1 ]; }
changed='#3d8be0'
width=$(xdotool getwindowgeometry "$E2E_WINDOW" | awk '/Geometry/ { split($2, g, "x"); print g[1] }')
height=$(xdotool getwindowgeometry "$E2E_WINDOW" | awk '/Geometry/ { split($2, g, "x"); print g[2] }')

# The tree is the left pane: its a.txt row turns the changed colour (name and letter).
tree_width=$((width / 5))
e2e_wait "$E2E_BOUND" has_colour "$changed" "$tree_width" "$((height - 60))" 0 30 \
    || e2e_fail "the tree shows no changed mark"
# The editor's gutter, right of the tree: a strip beside the changed line.
e2e_wait "$E2E_BOUND" has_colour "$changed" "$((width / 3))" "$((height - 60))" "$((tree_width + 10))" 30 \
    || e2e_fail "the gutter shows no changed line"

# Show changes by keyboard: the diff window opens, with removed and added lines coloured.
e2e_key ctrl+alt+d
e2e_wait_window "Changes: a.txt"
diff_window=$E2E_FOUND
e2e_wait_active "$diff_window"
window_has() {
    [ "$(import -window "$diff_window" png:- 2>/dev/null | convert png:- -fuzz 6% -fill black +opaque "$1" \
        -fill white -opaque "$1" -colorspace Gray -format '%[fx:mean>0]' info:)" = 1 ]
}
e2e_wait "$E2E_BOUND" window_has '#3fb950' || e2e_fail "the diff shows no added line in green"
e2e_wait "$E2E_BOUND" window_has '#e04a3f' || e2e_fail "the diff shows no removed line in red"
e2e_key Escape
e2e_wait_no_window "Changes: a.txt"

e2e_wait_active "$E2E_WINDOW"
e2e_key alt+F4
e2e_wait_exit
echo "ok"
