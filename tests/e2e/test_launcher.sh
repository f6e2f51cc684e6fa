#!/usr/bin/env bash
# The installation and its launcher, installed under a prefix full of awkward characters
# (blanks, quotes, "$", an accent):
#   - cmake --install puts every file where the freedesktop conventions say, and the desktop
#     entry and the metainfo pass their validators;
#   - the desktop entry, started the way the desktop starts it (GLib's Gio.DesktopAppInfo),
#     runs the real program in ~/.local/share/zovudaz with the chime linked and the settings
#     file copied there, and the main window up at once; "Quitter" ends it;
#   - the launcher's rules, one case each, against a recording stand-in for the program:
#     where the folder is, what it does on first use, what it never overwrites, the copy where
#     links fail, what it does with bad surroundings.
source "$(dirname "$0")/lib.sh"
: "${ZOVUDAZ_BUILD_DIR:?the build folder}"

app_id=io.github.ravi.Zovudaz
python=/usr/bin/python3 # Debian's, with GLib's bindings

tmp=$(mktemp -d)
program_pid=
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    e2e_stop_pid "$E2E_XVFB_PID"
    rm -rf "$tmp"
}
trap cleanup EXIT

# ---------------------------------------------------------------- the installation
prefix="$tmp/pré fix 'q' \"dq\" \$HOME"
cmake --install "$ZOVUDAZ_BUILD_DIR" --prefix "$prefix" >"$tmp/install.log"

for f in bin/zovudaz bin/zovudaz-launcher share/zovudaz/chimes.wav share/zovudaz/Zovudaz.ini \
    "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
    "share/icons/hicolor/scalable/apps/$app_id.svg" share/doc/zovudaz/copyright; do
    check "installed $f" test -f "$prefix/$f"
done
check "the program and the launcher are executable" \
    test -x "$prefix/bin/zovudaz" -a -x "$prefix/bin/zovudaz-launcher"
check "the installed chime is the one in the sources" \
    cmp -s "$prefix/share/zovudaz/chimes.wav" "$ZOVUDAZ_SOURCE_DIR/resources/chimes.wav"
check "the installed settings file is the built-in one the build wrote" \
    cmp -s "$prefix/share/zovudaz/Zovudaz.ini" "$ZOVUDAZ_BUILD_DIR/packaging/Zovudaz.ini"

desktop="$prefix/share/applications/$app_id.desktop"
check "desktop-file-validate passes" desktop-file-validate "$desktop"
check "appstreamcli validate passes" \
    appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml"

# GLib reads the entry as the desktop does: TryExec must find the launcher, the Exec line, once
# unquoted, must be the launcher's path alone, and the French texts must be there.
if "$python" - "$desktop" "$prefix/bin/zovudaz-launcher" <<'EOF'; then
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib
path, launcher = sys.argv[1:]
info = Gio.DesktopAppInfo.new_from_filename(path)
if info is None:
    sys.exit("GLib refuses the desktop entry")
ok, argv = GLib.shell_parse_argv(info.get_commandline())
keys = GLib.KeyFile()
keys.load_from_file(path, GLib.KeyFileFlags.KEEP_TRANSLATIONS)
french = {k: keys.get_locale_string("Desktop Entry", k, "fr")
          for k in ("Name", "GenericName", "Comment")}
problems = []
if argv != [launcher]:
    problems.append(f"Exec gives {argv}, not the launcher alone")
if info.get_categories() != "Utility;Clock;":
    problems.append(f"categories {info.get_categories()}")
if french["Name"] != "Zovudaz" or french["GenericName"] != "Minuteur de cuisine":
    problems.append(f"French texts {french}")
if french["Comment"] == keys.get_string("Desktop Entry", "Comment"):
    problems.append("no French comment")
sys.exit("; ".join(problems) or None)
EOF
    echo "ok: GLib reads the entry: the launcher alone, Utility;Clock, French texts"
else
    fail "GLib reads the desktop entry"
fi

# ---------------------------------------------------------------- a real start from the menu
E2E_TMP=$tmp
e2e_start_xvfb 1280x1024x24
mkdir -m 700 "$tmp/runtime"

home="$tmp/home of a user"
mkdir -p "$home"
folder="$home/.local/share/zovudaz"
# Started as the desktop does it: Gio spawns the Exec line; the launcher becomes the program.
env -u XDG_DATA_HOME HOME="$home" XDG_RUNTIME_DIR="$tmp/runtime" SDL_AUDIODRIVER=dummy \
    QT_QPA_PLATFORM=xcb "$python" - "$desktop" >"$tmp/launch.log" 2>&1 <<'EOF'
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
Gio.DesktopAppInfo.new_from_filename(sys.argv[1]).launch([], None)
EOF
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zovudaz 1\.1' | head -n 1) || true
if [ -z "$wid" ]; then
    fail "the main window appears when the desktop entry is started"
    cat "$tmp/launch.log" >&2
else
    echo "ok: the main window appears when the desktop entry is started"
    program_pid=$(xdotool getwindowpid "$wid")
    check "the program runs in ~/.local/share/zovudaz" \
        test "$(readlink "/proc/$program_pid/cwd")" = "$folder"
    check "the program is the installed one" \
        test "$(readlink "/proc/$program_pid/exe")" = "$prefix/bin/zovudaz"
    check "the folder holds a link to the installed chime" \
        test "$(readlink "$folder/chimes.wav")" = "$prefix/share/zovudaz/chimes.wav"
    check "the folder holds a copy of the settings file" \
        test -f "$folder/Zovudaz.ini" -a ! -L "$folder/Zovudaz.ini"
    check "the folder is private" test "$(stat -c %a "$folder")" = 700
    # The main window is the only window: no message box came up before it.
    check "no message box at the first start" \
        test "$(xdotool search --onlyvisible --pid "$program_pid" --name . | wc -l)" = 1
    # "Quitter", the last item of the first menu. The program is not this script's child: its
    # starter is gone, so once ended it stays a zombie until the first process reaps it.
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove $((X + 20)) $((Y + (HEIGHT - 160) / 2)) click 1
    if ! said=$(e2e_wait_until 20 menu_open); then
        fail "the menu opens: $said"
    else
        xdotool key Up Return
        check "\"Quitter\" ends the program" e2e_wait_until 20 e2e_ended "$program_pid"
    fi
    if e2e_ended "$program_pid" >/dev/null; then
        program_pid=
    else
        kill "$program_pid"
        e2e_wait_until 10 e2e_ended "$program_pid" >/dev/null || true
    fi
fi

# Started from the menu without HOME, the launcher's failure comes up in the real program's box;
# OK ends it, and the launcher ends with status 1.
env -u HOME -u XDG_DATA_HOME XDG_RUNTIME_DIR="$tmp/runtime" QT_QPA_PLATFORM=xcb \
    "$prefix/bin/zovudaz-launcher" >/dev/null 2>"$tmp/nohome.err" &
launcher_pid=$!
box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zovudaz$' | head -n 1) || true
if [ -z "$box" ]; then
    fail "without HOME, the failure box comes up"
    kill "$launcher_pid" 2>/dev/null || true
else
    echo "ok: without HOME, the failure box comes up"
    import -window root "$tmp/nohome.png" 2>/dev/null || true
    e2e_key "$box" Return
fi
wait "$launcher_pid" && status=0 || status=$?
check "without HOME, the launcher ends with status 1 once the box is confirmed" test "$status" -eq 1
check "without HOME, the line on the standard error stays" grep -q "la variable HOME" "$tmp/nohome.err"

# ---------------------------------------------------------------- the launcher's rules
# The program is replaced by a stand-in that records where it was started and with what.
launcher="$prefix/bin/zovudaz-launcher"
record="$tmp/record"
cat >"$prefix/bin/zovudaz" <<EOF
#!/bin/sh
{ pwd; echo "args=\$#"; echo "PATH=\$PATH"; for a in "\$@"; do echo "arg=\$a"; done; } >'$record'
EOF

run_launcher() { # run_launcher <env assignments...>: runs it with a clean environment
    rm -f "$record"
    env -i PATH=/usr/bin:/bin "$@" "$launcher" >"$tmp/out" 2>"$tmp/err"
}
started_in() { test -f "$record" && grep -qx 'args=0' "$record" && test "$(head -n 1 "$record")" = "$1"; }
# The program was asked only to show the launcher's failure in its box, with that text.
boxed() {
    test -f "$record" && grep -qx 'args=2' "$record" && grep -qx 'arg=--failure-box' "$record" &&
        grep -qxF "arg=Zovudaz ne peut pas démarrer : $1" "$record"
}
linked() { test "$(readlink "$1/chimes.wav")" = "$prefix/share/zovudaz/chimes.wav"; }
settings_copied() {
    test -f "$1/Zovudaz.ini" -a ! -L "$1/Zovudaz.ini" -a -w "$1/Zovudaz.ini" &&
        cmp -s "$1/Zovudaz.ini" "$prefix/share/zovudaz/Zovudaz.ini"
}

h="$tmp/h1 with blanks"
mkdir -p "$h"
run_launcher HOME="$h"
check "without XDG_DATA_HOME: ~/.local/share/zovudaz, created" started_in "$h/.local/share/zovudaz"
check "first use links the chime" linked "$h/.local/share/zovudaz"
check "first use copies the settings file, writable" settings_copied "$h/.local/share/zovudaz"
rm "$h/.local/share/zovudaz/Zovudaz.ini"
run_launcher HOME="$h"
check "a settings file the user removed comes back with the built-in times" \
    settings_copied "$h/.local/share/zovudaz"

d="$tmp/data home"
run_launcher HOME="$h" XDG_DATA_HOME="$d"
check "XDG_DATA_HOME is followed" started_in "$d/zovudaz"
check "XDG_DATA_HOME: chime linked" linked "$d/zovudaz"

for bad in "" "relative/dir"; do
    h2="$tmp/h2"
    rm -rf "$h2" && mkdir -p "$h2"
    (cd "$tmp" && run_launcher HOME="$h2" XDG_DATA_HOME="$bad")
    check "XDG_DATA_HOME='$bad' is ignored" started_in "$h2/.local/share/zovudaz"
done
check "a relative XDG_DATA_HOME creates nothing" test ! -e "$tmp/relative"

# Files the user put there are kept byte for byte, whatever they are.
u="$tmp/user files"
mkdir -p "$u/zovudaz"
printf 'RIFF my own chime' >"$u/zovudaz/chimes.wav"
printf '[Zovudaz]\r\n' >"$u/zovudaz/Zovudaz.ini"
cp -p "$u/zovudaz/chimes.wav" "$tmp/chime.before"
cp -p "$u/zovudaz/Zovudaz.ini" "$tmp/ini.before"
run_launcher HOME="$h" XDG_DATA_HOME="$u"
check "the user's chimes.wav is kept" cmp -s "$u/zovudaz/chimes.wav" "$tmp/chime.before"
check "the user's chimes.wav stays a plain file" test ! -L "$u/zovudaz/chimes.wav"
check "the user's Zovudaz.ini is kept" cmp -s "$u/zovudaz/Zovudaz.ini" "$tmp/ini.before"
check "with the user's files, the program starts there" started_in "$u/zovudaz"

l="$tmp/user link"
mkdir -p "$l/zovudaz"
ln -s "$tmp/chime.before" "$l/zovudaz/chimes.wav"
run_launcher HOME="$h" XDG_DATA_HOME="$l"
check "the user's own link is kept" test "$(readlink "$l/zovudaz/chimes.wav")" = "$tmp/chime.before"
ln -sfn "$tmp/nowhere.wav" "$l/zovudaz/chimes.wav"
run_launcher HOME="$h" XDG_DATA_HOME="$l"
check "a dangling link is left alone" test "$(readlink "$l/zovudaz/chimes.wav")" = "$tmp/nowhere.wav"
check "with a dangling link, the program still starts (and says it)" started_in "$l/zovudaz"

# Where links fail, the chime is copied, and only a whole copy stands as chimes.wav.
cat >"$tmp/nolinks.c" <<'EOF'
#include <errno.h>
int symlink(const char* a, const char* b) { (void)a; (void)b; errno = EPERM; return -1; }
int symlinkat(const char* a, int d, const char* b) { (void)a; (void)d; (void)b; errno = EPERM; return -1; }
EOF
cc -shared -fPIC -o "$tmp/nolinks.so" "$tmp/nolinks.c"
c="$tmp/no links"
run_launcher HOME="$h" XDG_DATA_HOME="$c" LD_PRELOAD="$tmp/nolinks.so"
check "where links fail, the chime is a copy" \
    test -f "$c/zovudaz/chimes.wav" -a ! -L "$c/zovudaz/chimes.wav"
check "the copy is the whole chime" cmp -s "$c/zovudaz/chimes.wav" "$prefix/share/zovudaz/chimes.wav"
check "no part file is left behind" test -z "$(find "$c/zovudaz" -name '.chimes*')"
check "where links fail, the settings file is copied too" settings_copied "$c/zovudaz"
check "where links fail, the program starts in the folder" started_in "$c/zovudaz"

# Arguments and the user's own PATH change nothing of what runs; the program gets the PATH.
fake="$tmp/fake tools"
mkdir -p "$fake"
for t in mkdir ln cp cat mv rm zovudaz; do
    printf '#!/bin/sh\necho fake >>"%s/used"\nexit 1\n' "$fake" >"$fake/$t"
    chmod +x "$fake/$t"
done
p="$tmp/path test"
rm -f "$record"
env -i HOME="$h" XDG_DATA_HOME="$p" PATH="$fake:/usr/bin:/bin" "$launcher" --help -x "a b" \
    >"$tmp/out" 2>"$tmp/err" || true
check "arguments and PATH do not change what runs" started_in "$p/zovudaz"
check "the program gets no arguments" grep -qx 'args=0' "$record"
check "the program gets the user's PATH" grep -qx "PATH=$fake:/usr/bin:/bin" "$record"
check "no tool of the user's PATH was used" test ! -e "$fake/used"
check "the chime is linked all the same" linked "$p/zovudaz"

# Bad surroundings: a clear French message and no program run.
printf 'x' >"$tmp/a file"
if run_launcher HOME="$h" XDG_DATA_HOME="$tmp/a file"; then
    fail "a folder that cannot be created fails"
else
    check "a folder that cannot be created: French message" \
        grep -q "impossible de créer le dossier « $tmp/a file/zovudaz »" "$tmp/err"
    check "a folder that cannot be created: the same message in the program's box" \
        boxed "impossible de créer le dossier « $tmp/a file/zovudaz »."
fi
home_message="la variable HOME ne désigne pas un dossier ; impossible de trouver le dossier de Zovudaz."
for home in unset "relative/home"; do
    if [ "$home" = unset ]; then
        run_launcher && status=0 || status=$?
    else
        run_launcher HOME="$home" && status=0 || status=$?
    fi
    check "HOME $home: status 1" test "$status" -eq 1
    check "HOME $home: French message" grep -qxF "zovudaz-launcher : $home_message" "$tmp/err"
    check "HOME $home: the same message in the program's box" boxed "$home_message"
done

# Without the installed chime, nothing is linked (no dangling link) and the program starts,
# to tell the user in its own message box.
mv "$prefix/share/zovudaz/chimes.wav" "$tmp/chimes.away"
m="$tmp/missing chime"
run_launcher HOME="$h" XDG_DATA_HOME="$m"
check "no installed chime: no link made" test ! -e "$m/zovudaz/chimes.wav" -a ! -L "$m/zovudaz/chimes.wav"
check "no installed chime: the program starts" started_in "$m/zovudaz"
mv "$tmp/chimes.away" "$prefix/share/zovudaz/chimes.wav"

rm "$prefix/bin/zovudaz"
if run_launcher HOME="$h" XDG_DATA_HOME="$d"; then
    fail "a missing program fails"
else
    check "a missing program: French message" grep -q "introuvable" "$tmp/err"
fi

e2e_checks_done "all launcher checks passed"
