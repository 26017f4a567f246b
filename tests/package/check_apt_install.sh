#!/usr/bin/env bash
# Installs the newest tavri_*.deb of the build folder ($1) with apt into a fresh Debian 12 root
# made by debootstrap ($2, made when missing; needs root and Debian's package registry), starts
# the installed program there from a terminal and as its desktop entry says, on the Xvfb display
# of the host under openbox, then removes the package and checks that none of its files is left.
set -u
build=${1:-build}
base=${2:-/var/tmp/tavri-debian12}
[ "$(id -u)" = 0 ] || { echo "FAIL: needs root (debootstrap, chroot)" >&2; exit 1; }
deb=$(ls -t "$build"/tavri_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no tavri_*.deb in $build (run make package)" >&2; exit 1; }
deb=$(realpath "$deb")

if [ ! -x "$base/usr/bin/apt-get" ]; then
    command -v debootstrap >/dev/null || apt-get install -y debootstrap
    debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian || { echo "FAIL: debootstrap" >&2; exit 1; }
fi

# Each run works on a copy, so the base stays a fresh Debian 12.
root=$(mktemp -d /var/tmp/tavri-apt.XXXXXX)
cp -a "$base/." "$root/"
mounts=()
bind() { mkdir -p "$root$1"; mount --bind "$1" "$root$1" && mounts+=("$root$1"); }
unmount_all() { for ((i=${#mounts[@]}-1; i>=0; i--)); do umount -l "${mounts[i]}"; done; }

cat > /tmp/tavri-chroot-run.$$ <<EOF
#!/bin/sh
exec chroot "$root" env HOME="\$HOME" XDG_CONFIG_HOME="\$XDG_CONFIG_HOME" DISPLAY="\$DISPLAY" \
    PATH=/usr/bin:/bin LANG=C.UTF-8 TAVRI_UPDATE_URL="\$TAVRI_UPDATE_URL" tavri "\$@"
EOF
chmod +x /tmp/tavri-chroot-run.$$
export TAVRI=/tmp/tavri-chroot-run.$$
source "$(dirname "$0")/../e2e/lib.sh"
trap 'e2e_cleanup; unmount_all; rm -rf "$root" /tmp/tavri-chroot-run.$$' EXIT

cp /etc/resolv.conf "$root/etc/resolv.conf"
bind /proc
cp "$deb" "$root/tmp/"
chroot "$root" apt-get update -q || e2e_fail "apt-get update in the Debian 12 root"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" \
    || e2e_fail "apt install ./$(basename "$deb") failed"
owned=$(chroot "$root" dpkg -L tavri) || e2e_fail "dpkg does not know tavri"

version=$(chroot "$root" env -i PATH=/usr/bin:/bin tavri --version) || e2e_fail "tavri --version in the root"
echo "installed: $version"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/tavri.desktop")
[ "${exec_line%% *}" = tavri ] && [ -x "$root/usr/bin/tavri" ] || e2e_fail "the desktop entry runs '$exec_line'"

e2e_setup
bind /tmp/.X11-unix
bind "$E2E_HOME"
printf 'one\ntwo\n' > "$E2E_HOME/f.py"
e2e_start_tavri +2 "$E2E_HOME/f.py"
e2e_wait 10 sh -c "xdotool getwindowname $E2E_WINDOW | grep -q f.py" || e2e_fail "f.py did not open"
e2e_type 'X'
e2e_key ctrl+s
e2e_wait 10 e2e_file_is "$E2E_HOME/f.py" "$(printf 'one\nXtwo')" || e2e_fail "typing and saving: $(cat "$E2E_HOME/f.py")"
e2e_key alt+F4
e2e_wait_exit 10

chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q tavri || e2e_fail "apt remove tavri"
left=
while IFS= read -r path; do
    # Folders shared with other packages (/usr/share/man/man1, ...) stay; the package's own files must not.
    [ -d "$root$path" ] && [ ! -L "$root$path" ] && continue
    [ -e "$root$path" ] || [ -L "$root$path" ] && left+=" $path"
done <<<"$owned"
[ -z "$left" ] || e2e_fail "apt remove left:$left"
[ ! -e "$root/usr/lib/tavri" ] || e2e_fail "apt remove left /usr/lib/tavri"
echo "ok: apt install, start, apt remove of $(basename "$deb") in a Debian 12 root"
