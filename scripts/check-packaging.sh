#!/usr/bin/env bash
# Packaging checks on the release build:
#   1. cmake --install into a staging folder puts every file of a desktop installation in place;
#   2. the desktop entry and the AppStream metainfo pass desktop-file-validate and
#      appstreamcli validate (the whole staged tree too, as a software centre reads it);
#   3. man renders the installed manual pages without a warning from groff;
#   4. cpack -G DEB makes the package, which tests/e2e/test_package.sh then checks (lintian
#      among others), installs, starts from its desktop entry and removes again.
# Usage: scripts/check-packaging.sh [build folder]   (default: build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=${1:-$root/build/release}
jobs=${ZOVUDAZ_JOBS:-$(nproc)}
app_id=io.github.ravi.Zovudaz

echo "== release build in $build"
cmake --preset release -B "$build" -DZOVUDAZ_WERROR="${ZOVUDAZ_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

echo "== staged installation"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
expected=(
    usr/bin/zovudaz
    usr/bin/zovudaz-launcher
    usr/share/zovudaz/chimes.wav
    usr/share/zovudaz/Zovudaz.ini
    "usr/share/applications/$app_id.desktop"
    "usr/share/metainfo/$app_id.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    "usr/share/icons/hicolor/16x16/apps/$app_id.png"
    "usr/share/icons/hicolor/24x24/apps/$app_id.png"
    "usr/share/icons/hicolor/32x32/apps/$app_id.png"
    "usr/share/icons/hicolor/48x48/apps/$app_id.png"
    "usr/share/icons/hicolor/64x64/apps/$app_id.png"
    "usr/share/icons/hicolor/128x128/apps/$app_id.png"
    "usr/share/icons/hicolor/256x256/apps/$app_id.png"
    usr/share/doc/zovudaz/copyright
    usr/share/doc/zovudaz/changelog.gz
    usr/share/man/man1/zovudaz.1.gz
    usr/share/man/man1/zovudaz-launcher.1.gz
)
missing=0
for f in "${expected[@]}"; do
    if [ ! -f "$stage/$f" ]; then
        echo "missing from the installation: /$f" >&2
        missing=1
    fi
done
extra=$(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | sort |
    comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
if [ -n "$extra" ]; then
    echo "not expected in the installation:" >&2
    echo "$extra" >&2
    missing=1
fi
[ "$missing" -eq 0 ] || exit 1
echo "all ${#expected[@]} files in place, nothing else"

echo "== validators"
desktop-file-validate "$stage/usr/share/applications/$app_id.desktop"
echo "desktop-file-validate: passed"
appstreamcli validate --no-net "$stage/usr/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate-tree --no-net "$stage"

echo "== manual pages"
for page in zovudaz zovudaz-launcher; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$stage/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "man $page.1: $warnings" >&2
        exit 1
    fi
done
echo "man renders both pages without warnings"

echo "== Debian package"
rm -f "$build"/zovudaz_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/zovudaz_*.deb)
ZOVUDAZ_DEB="$deb" bash "$root/tests/e2e/test_package.sh"

echo "packaging checks passed: $deb"
