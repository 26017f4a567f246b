#!/usr/bin/env bash
# Git > Commit by keyboard: the commit dialog lists the changed file of the current tab (which the
# tree selects) and the staged one, takes the typed message with Return and commits both; opened
# again, Escape cancels it and nothing is committed, although a message is typed.
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_git_repo "$E2E_HOME/repo"
printf 'one\n' > "$repo/a.txt"
printf 'left alone\n' > "$repo/c.txt"
git_in add a.txt c.txt
git_in commit -qm first
printf 'staged\n' > "$repo/b.txt"
git_in add b.txt
printf 'edited\n' > "$repo/a.txt"
printf 'edited, not chosen\n' > "$repo/c.txt"
cd "$E2E_HOME"
e2e_start_tavri

e2e_git_open "$repo"
# A second start hands a.txt to the running window: its tab is current and the tree selects it.
"$TAVRI" "$repo/a.txt" </dev/null >/dev/null 2>&1
e2e_wait_title "a.txt"

e2e_git_menu
e2e_key Down Down Down Down Return
e2e_wait_window '^Commit$'
e2e_wait_active "$E2E_FOUND"
e2e_type "from the dialog"
e2e_key Return
e2e_wait 20 sh -c "git -C '$repo' log -1 --format=%s | grep -qx 'from the dialog'" || e2e_fail "the commit did not arrive"
[ "$(git -C "$repo" show --name-only --format= HEAD | sort | tr '\n' ' ')" = "a.txt b.txt " ] \
    || e2e_fail "the commit does not hold exactly a.txt and b.txt: $(git -C "$repo" show --name-only --format= HEAD)"
[ "$(git -C "$repo" show HEAD:a.txt)" = "edited" ] || e2e_fail "a.txt went in without its change"
[ "$(git -C "$repo" status --porcelain -- c.txt)" = " M c.txt" ] || e2e_fail "c.txt was touched"

e2e_git_menu
e2e_key Down Down Down Down Return
e2e_wait_window '^Commit$'
e2e_wait_active "$E2E_FOUND"
e2e_type "never committed"
e2e_key Escape
e2e_wait_no_window '^Commit$'
[ "$(git -C "$repo" log -1 --format=%s)" = "from the dialog" ] || e2e_fail "Escape committed"
[ "$(git -C "$repo" rev-list --count HEAD)" = "2" ] || e2e_fail "a further commit was made"
e2e_key alt+F4
e2e_wait_exit 10
echo "ok"
