#!/usr/bin/env bash
# The Debian package, end to end on this machine: its control fields and files, lintian (no
# error, no warning), the manual pages as man renders them and the changelog, then
# apt-get install, the desktop entry's command started under a private X server (a new user's
# first start: the folder, the chime and the settings file appear in ~/.local/share/zovudaz and
# the main window comes up), "Quitter", and apt-get remove, which leaves nothing behind.
#
# The package is $ZOVUDAZ_DEB when set (scripts/check-packaging.sh passes the release
# package); otherwise it is made here with cpack from the build in $ZOVUDAZ_BUILD_DIR.
# Installing needs root or a password-free sudo; without them the test says so and stops after
# the checks of the package file.
source "$(dirname "$0")/lib.sh"

app_id=io.github.ravi.Zovudaz
python=/usr/bin/python3 # Debian's, with GLib's bindings

tmp=$(mktemp -d)
chmod 755 "$tmp" # apt reads the package as its own unprivileged user
installed=no
program_pid=
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    e2e_stop_pid "$E2E_XVFB_PID"
    if [ "$installed" = yes ]; then
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get remove -y -q -o DPkg::Lock::Timeout=120 zovudaz >/dev/null 2>&1 || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

# ---------------------------------------------------------------- the package file
if [ -n "${ZOVUDAZ_DEB:-}" ]; then
    cp "$ZOVUDAZ_DEB" "$tmp/"
else
    : "${ZOVUDAZ_BUILD_DIR:?the build folder, or ZOVUDAZ_DEB}"
    cpack -G DEB --config "$ZOVUDAZ_BUILD_DIR/CPackConfig.cmake" -B "$tmp/cpack" >"$tmp/cpack.log" 2>&1 ||
        { cat "$tmp/cpack.log" >&2; exit 1; }
    cp "$tmp"/cpack/zovudaz_*.deb "$tmp/"
fi
debs=("$tmp"/zovudaz_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "FAIL: no single zovudaz_*.deb" >&2
    exit 1
fi
deb=${debs[0]}
chmod 644 "$deb"
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
check "Package: zovudaz" test "$(field Package)" = zovudaz
check "Version: 1.1.0" test "$(field Version)" = 1.1.0
check "Section: utils" test "$(field Section)" = utils
check "a maintainer is named" grep -q '^[^<]\+ <[^>]\+@[^>]\+>$' <<<"$(field Maintainer)"
check "a summary and a long description" test "$(field Description | wc -l)" -ge 3
# shlibdeps found the libraries the program links.
depends=$(field Depends)
# (Ubuntu 24.04 names the Qt libraries with a "t64" suffix.)
for lib in libqt6widgets6 libsdl2-2.0-0 libc6; do
    check "Depends names $lib" grep -Eq "(^|[ ,])$lib(t64)?( |,|\$)" <<<"$depends"
done
# Qt's SVG image plug-in, loaded only when a picture is drawn at a size not built in: QtSvg's own
# package, or the plug-in's where the release packages it apart.
check "Depends names the SVG image plug-in's package" \
    grep -Eq "(^|[ ,])(libqt6svg6(t64)?|qt6-svg-plugins)( |,|\$)" <<<"$depends"

dpkg-deb -c "$deb" | awk '{print $1, $6}' >"$tmp/contents"
for f in usr/bin/zovudaz usr/bin/zovudaz-launcher usr/share/zovudaz/chimes.wav \
    usr/share/zovudaz/Zovudaz.ini "usr/share/applications/$app_id.desktop" \
    "usr/share/metainfo/$app_id.metainfo.xml" "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
    usr/share/doc/zovudaz/copyright usr/share/doc/zovudaz/changelog.gz \
    usr/share/man/man1/zovudaz.1.gz usr/share/man/man1/zovudaz-launcher.1.gz; do
    check "the package holds /$f" grep -q "^-[-rwx]* \./$f\$" "$tmp/contents"
done
# The icon as PNG for the docks and menus that ask the icon theme for a size, each that size.
for side in 16 24 32 48 64 128 256; do
    f="usr/share/icons/hicolor/${side}x${side}/apps/$app_id.png"
    check "the package holds /$f, $side pixels square" sh -c \
        "dpkg-deb --fsys-tarfile '$deb' | tar -xO './$f' | file - | grep -q 'PNG image data, $side x $side,'"
done
check "nothing outside /usr" test -z "$(awk '$2 !~ /^\.\/(usr\/.*)?$/' "$tmp/contents")"
check "all directories are 755" test -z "$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$tmp/contents")"
check "the program is stripped" \
    sh -c "dpkg-deb --fsys-tarfile '$deb' | tar -xO ./usr/bin/zovudaz | file - | grep -q ', stripped'"

# ---------------------------------------------------------------- what Debian's tools say
# lintian, the checker Debian users and packagers run: no error and no warning. Its pedantic,
# informational and experimental tags are shown, but only errors and warnings fail the test.
lintian_tags() {
    lintian --pedantic --info --display-experimental --tag-display-limit 0 "$deb" 2>&1 |
        grep -v '^running with root privileges is not recommended!$' || true
}
if command -v lintian >/dev/null; then
    tags=$(lintian_tags)
    [ -z "$tags" ] || printf 'lintian:\n%s\n' "$tags"
    check "lintian reports no error and no warning" test -z "$(grep -E '^[EW]: ' <<<"$tags")"
else
    fail "lintian is installed (scripts/install-deps.sh test)"
fi

mkdir "$tmp/unpacked"
dpkg-deb -x "$deb" "$tmp/unpacked"
# man renders both pages, in French, without a warning from groff.
for page in zovudaz zovudaz-launcher; do
    file=$tmp/unpacked/usr/share/man/man1/$page.1.gz
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >"$tmp/$page.txt") || true
    check "man renders $page(1) without warnings" test -z "$warnings" -a -s "$tmp/$page.txt"
    [ -z "$warnings" ] || printf '%s\n' "$warnings" >&2
    check "$page(1) has the English sentence" sh -c "tr -s ' \\n' '  ' <'$tmp/$page.txt' |
        grep -q 'Zovudaz is a kitchen countdown timer for the Linux desktop, with a French user interface.'"
    for section in NOM SYNOPSIS DESCRIPTION "CODE DE RETOUR" ENVIRONNEMENT; do
        check "$page(1) has the section $section" grep -qx "$section" "$tmp/$page.txt"
    done
done
check "zovudaz(1) names the keys" grep -q "Espace" "$tmp/zovudaz.txt"
check "zovudaz(1) names chimes.wav and Zovudaz.ini" \
    sh -c "grep -q chimes.wav '$tmp/zovudaz.txt' && grep -q Zovudaz.ini '$tmp/zovudaz.txt'"
check "zovudaz-launcher(1) names XDG_DATA_HOME" grep -q XDG_DATA_HOME "$tmp/zovudaz-launcher.txt"

# The changelog: in Debian's format, newest entry this version (or the changes since it), and
# compressed with neither a name nor a time in it, so the same sources give the same bytes.
changelog=$tmp/unpacked/usr/share/doc/zovudaz/changelog.gz
zcat "$changelog" >"$tmp/changelog"
newest=$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)
check "the changelog's newest entry is $(field Version) or the changes since ($newest)" \
    test "$newest" = "$(field Version)" -o "$newest" = "$(field Version)+unreleased"
check "the changelog names the package" test "$(dpkg-parsechangelog -l "$tmp/changelog" -S Source)" = zovudaz
check "the changelog's gzip header holds no name and no time" \
    test "$(od -An -tx1 -j3 -N5 "$changelog" | tr -d ' \n')" = 0000000000

# ---------------------------------------------------------------- who may install
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
else
    echo "SKIPPED: installing a package needs root or a password-free sudo; the package was not installed."
    e2e_checks_done "the package file's checks passed"
    exit 0
fi

# ---------------------------------------------------------------- install
# One package test at a time on this machine: others may be running theirs.
exec 9>/tmp/zovudaz-package-test.lock
flock -w 600 9 || { echo "FAIL: another package test holds the lock" >&2; exit 1; }
if dpkg-query -W -f='${Status}' zovudaz 2>/dev/null | grep -q 'install ok installed'; then
    echo "SKIPPED: zovudaz is already installed on this machine; the test leaves that installation alone."
    exit 0
fi

installed=yes
if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=120 "$deb" >"$tmp/apt.log" 2>&1; then
    cat "$tmp/apt.log" >&2
    echo "FAIL: apt-get install" >&2
    exit 1
fi
echo "ok: apt-get install"
check "dpkg knows the package" dpkg-query -W zovudaz
desktop=/usr/share/applications/$app_id.desktop
check "the installed entry passes desktop-file-validate" desktop-file-validate "$desktop"
check "the installed metainfo passes appstreamcli validate" \
    appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
list_entry() { # with the default data folders, as in a new session
    env -u XDG_DATA_DIRS -u XDG_DATA_HOME HOME="$tmp" "$python" - "$app_id.desktop" <<'EOF'
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
ids = [info.get_id() for info in Gio.AppInfo.get_all() if info.should_show()]
sys.exit(None if sys.argv[1] in ids else f"{sys.argv[1]} is not among {len(ids)} entries")
EOF
}
check "\"Zovudaz\" is in the desktop's application list" list_entry
check "the entry runs the launcher in /usr/bin" grep -qx 'Exec=/usr/bin/zovudaz-launcher' "$desktop"
check "the launcher runs /usr/bin/zovudaz" grep -qx "program='/usr/bin/zovudaz'" /usr/bin/zovudaz-launcher

# ---------------------------------------------------------------- start it from the menu
E2E_TMP=$tmp
e2e_start_xvfb 1280x1024x24

# A new user: a home of their own, nothing in it yet.
home="$tmp/home"
mkdir -p "$home" "$tmp/runtime"
chmod 700 "$tmp/runtime"
folder="$home/.local/share/zovudaz"
# The Exec line, taken apart as the desktop does it, and run here so its status is seen.
mapfile -t command < <("$python" - "$desktop" <<'EOF'
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
ok, argv = GLib.shell_parse_argv(info.get_commandline())
print("\n".join(argv))
EOF
)
check "the entry's command is the launcher" test "${command[*]}" = /usr/bin/zovudaz-launcher
(cd / && exec env -u XDG_DATA_HOME HOME="$home" XDG_RUNTIME_DIR="$tmp/runtime" \
    SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb "${command[@]}" >"$tmp/program.log" 2>&1) &
program_pid=$!

wid=$(timeout 20 xdotool search --sync --name '^Zovudaz 1\.1' | head -n 1) || true
if [ -z "$wid" ]; then
    fail "the main window appears"
    cat "$tmp/program.log" >&2
else
    echo "ok: the main window \"$(xdotool getwindowname "$wid")\" appears"
    check "the window is the installed program's" \
        test "$(readlink "/proc/$(xdotool getwindowpid "$wid")/exe")" = /usr/bin/zovudaz
    check "it runs in ~/.local/share/zovudaz" test "$(readlink "/proc/$program_pid/cwd")" = "$folder"
    check "the chime there is a link to the installed one" \
        test "$(readlink "$folder/chimes.wav")" = /usr/share/zovudaz/chimes.wav
    check "the settings file there is the user's own copy" \
        test -f "$folder/Zovudaz.ini" -a ! -L "$folder/Zovudaz.ini"
    check "no message box at the first start" \
        test "$(xdotool search --onlyvisible --pid "$program_pid" --name . | wc -l)" = 1
    # "Quitter", the last item of the first menu.
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove $((X + 20)) $((Y + (HEIGHT - 160) / 2)) click 1
    said=$(e2e_wait_until 20 menu_open) || fail "the menu opens: $said"
    xdotool key Up Return
fi
status=0
if ! e2e_wait_until 20 e2e_ended "$program_pid" >/dev/null; then
    fail "\"Quitter\" ends the program"
else
    wait "$program_pid" || status=$?
    check "the program ends with status 0" test "$status" -eq 0
fi
program_pid=

# ---------------------------------------------------------------- remove
if "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get remove -y -q -o DPkg::Lock::Timeout=120 zovudaz >"$tmp/apt-remove.log" 2>&1; then
    installed=no
    echo "ok: apt-get remove"
else
    cat "$tmp/apt-remove.log" >&2
    fail "apt-get remove"
fi
check "dpkg no longer has it" \
    sh -c "! dpkg-query -W -f='\${Status}' zovudaz 2>/dev/null | grep -q 'install ok installed'"
for f in /usr/bin/zovudaz /usr/bin/zovudaz-launcher /usr/share/zovudaz "$desktop" \
    "/usr/share/metainfo/$app_id.metainfo.xml" "/usr/share/icons/hicolor/scalable/apps/$app_id.svg"; do
    check "removed: $f" test ! -e "$f"
done
check "the user's folder stays" test -f "$folder/Zovudaz.ini"

e2e_checks_done "all package checks passed"
