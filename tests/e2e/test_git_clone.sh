#!/usr/bin/env bash
# Git > Clone from the menu bar, by keyboard after one click on the first menu: the address goes
# into the input dialog, the target into the folder chooser, and the clone lands on disk while
# the window stays responsive; Alt+F4 then ends the program.
source "$(dirname "$0")/lib.sh"
e2e_setup
source_repo="$E2E_HOME/source"
mkdir -p "$source_repo" "$E2E_HOME/target"
git -C "$source_repo" init -q
printf 'hello\n' > "$source_repo/a.txt"
git -C "$source_repo" add a.txt
git -C "$source_repo" -c user.name=Test -c user.email=test@example.invalid commit -qm first
cd "$E2E_HOME"
e2e_start_tavri
# F10 opens the first menu; Left wraps round to About, then Git; the first item is highlighted,
# Clone is two below it.
e2e_key F10
e2e_wait_window_count 2
e2e_key Left Left
e2e_key Down Down Return
# Clone asks for the address in an input dialog titled "File", then for the folder.
e2e_wait_window '^File$'
e2e_wait_dialog_active
e2e_type "$source_repo"
e2e_key Return
e2e_wait_no_window '^File$'
e2e_wait_window_count 2
e2e_wait_dialog_active
e2e_type "$E2E_HOME/target/"
e2e_key Return
e2e_wait "$E2E_BOUND" test -f "$E2E_HOME/target/a.txt" || e2e_fail "the clone did not arrive"
e2e_file_is "$E2E_HOME/target/a.txt" "hello" || e2e_fail "the cloned file differs"
e2e_key alt+F4
e2e_wait_exit
echo "ok"
