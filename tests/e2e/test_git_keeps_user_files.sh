#!/usr/bin/env bash
# Git > Open, Branch and Commit from the menu bar with a user's files in the way: the branch
# "ovr" tracks a z.txt where master holds an untracked z.txt, and a.txt has an edit. Branch
# "ovr" is refused without a question and leaves both files alone; what a shell stages next is
# what a Commit with nothing selected takes.
source "$(dirname "$0")/lib.sh"
e2e_setup
e2e_git_repo "$E2E_HOME/repo"
printf 'one\n' > "$repo/a.txt"
git_in add a.txt
git_in commit -qm first
git_in checkout -qb ovr
printf 'branch\n' > "$repo/z.txt"
git_in add z.txt
git_in commit -qm "on ovr"
git_in checkout -q master
printf 'mine\n' > "$repo/z.txt"
printf 'edited\n' > "$repo/a.txt"
cd "$E2E_HOME"
e2e_start_tavri

e2e_git_open "$repo"

# Branch is the fourth item.
e2e_git_menu
e2e_key Down Down Down Return
e2e_wait_window '^Branch$'
e2e_wait_active "$E2E_FOUND"
e2e_type "ovr"
e2e_key Return
# A shell stages a.txt meanwhile; the Commit below must take it.
git_in add a.txt

# Commit is the fifth item; nothing is selected in the tree.
e2e_git_menu
e2e_key Down Down Down Down Return
e2e_wait_window '^Commit$'
e2e_wait_active "$E2E_FOUND"
e2e_type "after"
e2e_key Return
e2e_wait 20 sh -c "git -C '$repo' log -1 --format=%s | grep -qx after" || e2e_fail "the commit did not arrive"

[ "$(git -C "$repo" symbolic-ref HEAD)" = "refs/heads/master" ] || e2e_fail "the branch changed"
e2e_file_is "$repo/z.txt" "mine" || e2e_fail "the untracked z.txt was overwritten"
[ "$(git -C "$repo" show HEAD:a.txt)" = "edited" ] || e2e_fail "the staged a.txt is not in the commit"
[ "$(git -C "$repo" show --name-only --format= HEAD)" = "a.txt" ] || e2e_fail "the commit holds more than a.txt"
e2e_key alt+F4
e2e_wait_exit 10
echo "ok"
