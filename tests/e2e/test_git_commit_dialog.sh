#!/usr/bin/env bash
# Git > Commit by keyboard: the commit dialog takes the typed message with Return and commits what
# is staged; opened again, Escape cancels it and nothing is committed, although a message is typed.
source "$(dirname "$0")/lib.sh"
e2e_setup
repo="$E2E_HOME/repo"
mkdir -p "$repo"
git_in() { git -C "$repo" "$@"; }
git_in init -q -b master
git_in config user.name Test
git_in config user.email test@example.invalid
printf 'one\n' > "$repo/a.txt"
git_in add a.txt
git_in commit -qm first
printf 'staged\n' > "$repo/b.txt"
git_in add b.txt
printf 'edited, not selected\n' > "$repo/a.txt"
cd "$E2E_HOME"
e2e_start_tavri

# The Git menu: one click on the first menu, Left twice (round over About); Open is the first item.
git_menu() {
    xdotool mousemove --window "$E2E_WINDOW" 15 10 click 1
    sleep 0.5
    e2e_key Left Left
    sleep 0.3
}
git_menu
e2e_key Return
sleep 1.5
e2e_type "$repo/"
e2e_key Return
e2e_wait 20 test -f "$repo/.tavriproject" || e2e_fail "Git Open did not open the repository as a project"

# Commit is the fifth item.
git_menu
e2e_key Down Down Down Down Return
e2e_wait 10 xdotool search --name '^Commit$' || e2e_fail "the commit dialog did not open"
e2e_type "from the dialog"
e2e_key Return
e2e_wait 20 sh -c "git -C '$repo' log -1 --format=%s | grep -qx 'from the dialog'" || e2e_fail "the commit did not arrive"
[ "$(git -C "$repo" show --name-only --format= HEAD)" = "b.txt" ] || e2e_fail "the commit holds more than the staged b.txt"

git_menu
e2e_key Down Down Down Down Return
e2e_wait 10 xdotool search --name '^Commit$' || e2e_fail "the commit dialog did not open again"
e2e_type "never committed"
e2e_key Escape
e2e_wait 10 sh -c "! xdotool search --name '^Commit$'" || e2e_fail "Escape did not close the commit dialog"
[ "$(git -C "$repo" log -1 --format=%s)" = "from the dialog" ] || e2e_fail "Escape committed"
[ "$(git -C "$repo" rev-list --count HEAD)" = "2" ] || e2e_fail "a further commit was made"
e2e_key alt+F4
e2e_wait_exit 10
echo "ok"
