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
# The first menu title sits at the menu bar's left end; Left wraps round to About, then Git;
# the first item is highlighted, Clone is two below it.
xdotool mousemove --window "$E2E_WINDOW" 15 10 click 1
sleep 0.5
e2e_key Left Left
sleep 0.3
e2e_key Down Down Return
sleep 1
e2e_type "$source_repo"
e2e_key Return
sleep 1.5
e2e_type "$E2E_HOME/target/"
e2e_key Return
e2e_wait 20 test -f "$E2E_HOME/target/a.txt" || e2e_fail "the clone did not arrive"
e2e_file_is "$E2E_HOME/target/a.txt" "hello" || e2e_fail "the cloned file differs"
e2e_key alt+F4
e2e_wait_exit 10
echo "ok"
