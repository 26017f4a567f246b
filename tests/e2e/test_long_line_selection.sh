#!/usr/bin/env bash
# A selection from the start of a line into the second row of a long line (held as rows of 1,000
# characters), deleted and saved: the line break before the selection stays in the file.
source "$(dirname "$0")/lib.sh"
e2e_setup
cd "$E2E_HOME"
python3 - <<'EOF'
a = "".join("k%07d " % i for i in range(22224))[:200000]
with open("tail_long.txt", "w") as f:
    f.write("line one\nline two\n" + a)
with open("expected.txt", "w") as f:
    f.write("line one\n" + a[1000:])
EOF
e2e_start_tavri tail_long.txt
e2e_key ctrl+Home Down shift+Down shift+Down Delete ctrl+s
e2e_wait 20 cmp -s tail_long.txt expected.txt \
    || e2e_fail "deleting a selection into a long line changed more than the selection"
e2e_key alt+F4
e2e_wait_exit 10
echo "ok"
