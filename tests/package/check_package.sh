#!/usr/bin/env bash
# Unpacks the newest tavri_*.deb of the build folder ($1) into a clean root with dpkg -x, checks
# what it holds and its dependencies, and starts the program installed there: --version without
# a display, then the window on Xvfb under openbox.
build=${1:-build}
deb=$(ls -t "$build"/tavri_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no tavri_*.deb in $build (run make package)" >&2; exit 1; }
root=$(mktemp -d /tmp/tavri-root.XXXXXX)
export TAVRI=$root/usr/bin/tavri
source "$(dirname "$0")/../e2e/lib.sh"
trap 'e2e_cleanup; rm -rf "$root"' EXIT

depends=$(dpkg-deb -f "$deb" Depends)
for library in qt6-qpa-plugins libqt6widgets6 libqt6network6 libgit2 libpython3 libicu libc6; do
    grep -q "$library" <<<"$depends" || e2e_fail "Depends lacks $library: $depends"
done

dpkg -x "$deb" "$root"
for file in usr/lib/tavri/tavri usr/lib/tavri/styles/System.qss usr/lib/tavri/Tavri.ico usr/lib/tavri/LICENSE usr/lib/tavri/libtavri_network.so \
    usr/share/applications/tavri.desktop usr/share/metainfo/org.tavri.tavri.metainfo.xml \
    usr/share/man/man1/tavri.1.gz usr/share/doc/tavri/copyright usr/share/icons/hicolor/48x48/apps/tavri.png; do
    [ -f "$root/$file" ] || e2e_fail "the package lacks /$file"
done
[ "$(readlink "$root/usr/bin/tavri")" = ../lib/tavri/tavri ] || e2e_fail "/usr/bin/tavri is no link to the program"
desktop-file-validate "$root/usr/share/applications/tavri.desktop" || e2e_fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.tavri.tavri.metainfo.xml" || e2e_fail "metainfo"

version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$TAVRI" --version) || e2e_fail "--version failed"
[ "$version" = "Tavri $(sed -n 's/^project(Tavri VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")" ] \
    || e2e_fail "--version printed: $version"

e2e_setup
printf 'one\ntwo\n' > "$E2E_HOME/f.py"
cd "$E2E_HOME"
e2e_start_tavri +2 f.py
e2e_wait 10 sh -c "xdotool getwindowname $E2E_WINDOW | grep -q f.py" || e2e_fail "f.py did not open"
# The "System" style is stored only when the installed program found its resource folder.
e2e_wait 10 grep -q 'Style=System' "$XDG_CONFIG_HOME/Tavri/Settings.conf" || e2e_fail "resources not found"
e2e_type 'X'
e2e_key ctrl+s
e2e_wait 10 e2e_file_is "$E2E_HOME/f.py" "$(printf 'one\nXtwo')" || e2e_fail "typing and saving: $(cat f.py)"
e2e_key alt+F4
e2e_wait_exit 10
echo "ok: $deb"
