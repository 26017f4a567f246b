#!/usr/bin/env bash
# Git > Pull by keyboard when the remote changed the same line: the first time the question is
# declined (Return takes Cancel) and the working tree, the index and HEAD stay as they were; the
# second time Alt+C writes the conflicts, the conflict list shows the file and the file holds the
# conflict block.
source "$(dirname "$0")/lib.sh"
e2e_setup
remote="$E2E_HOME/remote.git"
repo="$E2E_HOME/repo"
other="$E2E_HOME/other"
git init -q --bare -b master "$remote"
for clone in "$repo" "$other"; do
    git clone -q "$remote" "$clone" 2>/dev/null
    e2e_git_identity "$clone"
done
printf 'one\n' > "$repo/a.txt"
git_in add a.txt
git_in commit -qm first
git_in push -q origin master
git -C "$other" pull -q origin master
printf 'theirs\n' > "$other/a.txt"
git -C "$other" commit -qam theirs
git -C "$other" push -q origin master
printf 'mine\n' > "$repo/a.txt"
git_in commit -qam mine
head_before=$(git_in rev-parse HEAD)
cd "$E2E_HOME"
e2e_start_tavri

e2e_git_open "$repo"

# Pull is the tenth item: the seven commands, Show changes, then Fetch and Pull.
pull() {
    e2e_git_menu
    e2e_key Down Down Down Down Down Down Down Down Down Return
    e2e_wait_window '^Merge$'
    e2e_wait_active "$E2E_FOUND"
}
pull
e2e_key Return
e2e_wait_no_window '^Merge$'
[ "$(cat "$repo/a.txt")" = "mine" ] || e2e_fail "a declined pull changed a.txt: $(cat "$repo/a.txt")"
[ "$(git_in rev-parse HEAD)" = "$head_before" ] || e2e_fail "a declined pull moved HEAD"
[ -z "$(git_in status --porcelain --untracked-files=no)" ] || e2e_fail "a declined pull left changes: $(git_in status --porcelain)"
[ ! -e "$repo/.git/MERGE_HEAD" ] || e2e_fail "a declined pull left a merge going on"

pull
e2e_key alt+c
e2e_wait_window '^Conflicts$'
grep -q '^<<<<<<<' "$repo/a.txt" || e2e_fail "a.txt holds no conflict block: $(cat "$repo/a.txt")"
grep -qx 'mine' "$repo/a.txt" && grep -qx 'theirs' "$repo/a.txt" || e2e_fail "a.txt lacks a side: $(cat "$repo/a.txt")"
[ "$(git_in status --porcelain -- a.txt)" = "UU a.txt" ] || e2e_fail "git does not see a.txt as conflicted: $(git_in status --porcelain)"
[ -n "${E2E_SHOTS:-}" ] && e2e_screenshot "$E2E_SHOTS/pull-conflict.png"
e2e_key Escape
e2e_wait_no_window '^Conflicts$'
e2e_key alt+F4
e2e_wait_exit
echo "ok"
