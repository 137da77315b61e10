#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks what a Linux packager
# expects to find there, and starts the installed program through its bin link
# with a fresh home: it must find its resources and copy the demo projects.
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

[ -L "$prefix/bin/gmt-mapstead" ] || fail "bin/gmt-mapstead is not a link"
[ -x "$prefix/bin/gmt-mapstead" ] || fail "bin/gmt-mapstead does not lead to the program"
grep -qx "$prefix/bin/gmt-mapstead" "$build/install_manifest.txt" || fail "the bin link is missing from install_manifest.txt"
for f in share/gmt-mapstead/gmt_mapstead/catalog.json \
         "share/gmt-mapstead/demo_projects/Oklahoma Gravity/gravity_map.bat" \
         share/applications/gmt-mapstead.desktop \
         share/icons/hicolor/128x128/apps/gmt-mapstead.png; do
  [ -f "$prefix/$f" ] || fail "$f was not installed"
done
grep -qx 'Exec=gmt-mapstead' "$prefix/share/applications/gmt-mapstead.desktop" || fail "desktop entry does not start gmt-mapstead"
find "$prefix" -name '.mapstead-build-tree' | grep -q . && fail "the build-tree marker was installed"

# Start it as a user would, through the link, with the desktop's data folder.
mkdir -p "$tmp/home"
env -u GMT_MAPSTEAD_DATA -u LOCALAPPDATA HOME="$tmp/home" XDG_DATA_HOME="$tmp/xdg" QT_QPA_PLATFORM=offscreen \
  timeout 60 "$prefix/bin/gmt-mapstead" --screenshot "$tmp/shot.png" >"$tmp/run.log" 2>&1 \
  || { cat "$tmp/run.log" >&2; fail "the installed program did not start and exit cleanly"; }
[ -s "$tmp/shot.png" ] || fail "no screenshot was written"
data="$tmp/xdg/GMT Mapstead"
[ -f "$data/projects/Oklahoma Gravity/gravity_map.bat" ] || fail "the demo projects were not copied into $data"
[ -f "$data/workspace-settings.json" ] || fail "no workspace settings in $data"
[ -e "$tmp/home/.local/share/GMT Mapstead" ] && fail "XDG_DATA_HOME was not honoured"
echo "install test: passed"
