# Shared helpers for the end-to-end tests: a private X server, the accessibility bus (to read
# fields and names), the program started in a working folder of its own, windows found by name,
# the main window's menus and pictures, screenshots and pixel colours, and a clean stop.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init                      # temp folder $E2E_TMP, private Xvfb on $DISPLAY, cleanup trap
#   e2e_start_a11y                # private D-Bus session with the accessibility bus
#   e2e_prepare_workdir "$E2E_TMP/run"   # folder with chimes.wav (and nothing else)
#   e2e_start_app "$E2E_TMP/run"  # starts $ZOVUDAZ_BIN there; $E2E_APP_PID
#   id=$(e2e_wait_window "$MAIN")
#   choose_menu_item "$id" "$MENU_FICHIER_X" 0   # Fichier > Options
#   e2e_screenshot "$E2E_TMP/shot.png"
#   e2e_pass "what was shown"
#
# Or, for the usual start (the chime and the usual settings file in $E2E_TMP/run, the main window
# on the screen): e2e_start_main_window, which sets E2E_RUN and E2E_MAIN.
#
# Environment: ZOVUDAZ_BIN (the program), ZOVUDAZ_SOURCE_DIR (the repository), ZOVUDAZ_BUILD_DIR.
# Each test runs its own Xvfb, so tests can run side by side. Everything started here is stopped
# by the exit trap. Set E2E_KEEP=1 to keep the temporary folder.
#
# A script runs alone as well as through ctest: without ZOVUDAZ_BIN it takes the program from the
# build folder ZOVUDAZ_BUILD_DIR, build/dev by default, and like ctest it keeps away from the
# machine's own buses:
#   cmake --build --preset dev && tests/e2e/test_keys.sh
#   ZOVUDAZ_BUILD_DIR=build/asan tests/e2e/test_keys.sh
#
# A test waits for the event it checks, never for a fixed time: e2e_wait_for polls a condition
# with a bound, as e2e_wait_window does for a window and wait_file for a file. A pause that proves
# that nothing happens says so where it stands.
#
# With pipefail, "cmd | grep -q" fails whenever grep's early exit meets cmd still writing (cmd
# dies of SIGPIPE): a match is then seen as none. A long or growing output is searched as
# grep -q PATTERN < <(cmd) instead.

set -euo pipefail

: "${ZOVUDAZ_SOURCE_DIR:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
: "${ZOVUDAZ_BUILD_DIR:=$ZOVUDAZ_SOURCE_DIR/build/dev}"
[[ $ZOVUDAZ_BUILD_DIR == /* ]] || ZOVUDAZ_BUILD_DIR=$PWD/$ZOVUDAZ_BUILD_DIR
: "${ZOVUDAZ_BIN:=$ZOVUDAZ_BUILD_DIR/src/app/zovudaz}"
[[ $ZOVUDAZ_BIN == /* ]] || ZOVUDAZ_BIN=$PWD/$ZOVUDAZ_BIN
export ZOVUDAZ_SOURCE_DIR ZOVUDAZ_BUILD_DIR ZOVUDAZ_BIN
# The tests that need a bus start private ones; the others find none (as tests/CMakeLists.txt
# sets it for ctest).
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/zovudaz-test-no-bus
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/zovudaz-test-no-bus
E2E_NAME=$(basename "${BASH_SOURCE[1]:-$0}" .sh)
E2E_TMP=""
E2E_XVFB_PID=""
E2E_APP_PID=""
E2E_APP_STATUS=""
E2E_EXTRA_PIDS=()

e2e_log() { printf '[%s] %s\n' "$E2E_NAME" "$*" >&2; }

e2e_fail() {
    e2e_log "FAIL: $*"
    if [ -n "$E2E_TMP" ] && [ -d "$E2E_TMP" ]; then
        if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
            import -display "$DISPLAY" -window root "$E2E_TMP/failure.png" 2>/dev/null || true
        fi
        [ -s "$E2E_TMP/app.log" ] && { e2e_log "program output:"; sed 's/^/    /' "$E2E_TMP/app.log" >&2; }
        E2E_KEEP=1
    fi
    exit 1
}

e2e_pass() {
    e2e_log "PASS${1:+: $1}"
    exit 0
}

e2e_skip() {
    e2e_log "SKIP: $*"
    exit 0
}

e2e_require() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool (scripts/install-deps.sh test)"
    done
}

# For scripts that make many independent checks and report every one: "check" runs a command and
# counts a failure (showing the command's output) instead of stopping; e2e_checks_done ends the
# script with the count.
E2E_FAILURES=0
fail() {
    echo "FAIL: $*" >&2
    E2E_FAILURES=$((E2E_FAILURES + 1))
}
check() { # check <description> <command...>
    local what=$1 out
    shift
    if out=$("$@" 2>&1); then
        echo "ok: $what"
    else
        fail "$what"
        [ -z "$out" ] || printf '%s\n' "$out" >&2
    fi
}
e2e_checks_done() {
    if [ "$E2E_FAILURES" -ne 0 ]; then
        e2e_fail "$E2E_FAILURES check(s) failed"
    fi
    echo "$1"
}

# Stops a process and its group, politely first.
e2e_stop_pid() {
    local pid=$1 i
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

e2e_cleanup() {
    local status=$?
    set +e
    e2e_stop_pid "$E2E_APP_PID"
    local pid
    for pid in "${E2E_EXTRA_PIDS[@]}"; do
        e2e_stop_pid "$pid"
    done
    e2e_stop_pid "$E2E_XVFB_PID"
    if [ -n "$E2E_TMP" ] && [ -d "$E2E_TMP" ]; then
        if [ "${E2E_KEEP:-0}" = 1 ]; then
            e2e_log "kept $E2E_TMP"
        else
            rm -rf "$E2E_TMP"
        fi
    fi
    exit "$status"
}

# Starts a private Xvfb and exports DISPLAY. The server picks a free display number itself.
e2e_start_xvfb() {
    local size=${1:-1024x768x24}
    e2e_require Xvfb xdotool
    local fifo="$E2E_TMP/displayfd"
    mkfifo "$fifo"
    Xvfb -displayfd 9 -screen 0 "$size" -nolisten tcp -noreset -dpi 96 \
        9>"$fifo" >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    local number=""
    if ! read -r -t 20 number <"$fifo"; then
        e2e_fail "Xvfb did not start: $(cat "$E2E_TMP/xvfb.log" 2>/dev/null)"
    fi
    rm -f "$fifo"
    export DISPLAY=":$number"
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    e2e_log "Xvfb on $DISPLAY"
}

# The temporary folder, the cleanup trap and the X server.
e2e_init() {
    [ -x "$ZOVUDAZ_BIN" ] ||
        e2e_fail "no program at $ZOVUDAZ_BIN (cmake --build --preset dev, or set ZOVUDAZ_BIN)"
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/zovudaz-e2e-$E2E_NAME.XXXXXX")
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
    # No sound server is needed unless a test asks for one.
    export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
    # A private runtime folder keeps the program away from the user's session.
    export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    export LC_ALL=C.UTF-8
    e2e_start_xvfb "${E2E_SCREEN:-1024x768x24}"
}

# A working folder holding the chime, as the program expects to find it.
e2e_prepare_workdir() {
    local dir=$1
    mkdir -p "$dir"
    cp "$ZOVUDAZ_SOURCE_DIR/resources/chimes.wav" "$dir/chimes.wav"
}

# Writes the nine-line settings file with the given seven preset minutes and the custom time.
source "$ZOVUDAZ_SOURCE_DIR/tools/settings-file.sh"
e2e_write_settings() {
    local dir=$1
    shift
    write_settings_file "$dir/Zovudaz.ini" "$@"
}

# Starts the program in a folder; its output goes to $E2E_TMP/app.log.
e2e_start_app() {
    local dir=$1
    shift
    (cd "$dir" && exec env "$@" "$ZOVUDAZ_BIN") >>"$E2E_TMP/app.log" 2>&1 &
    E2E_APP_PID=$!
    e2e_log "program started, pid $E2E_APP_PID"
}

# The usual start: the chime and a settings file with the given times (the usual ones when none
# are given) in $E2E_TMP/run, the program started there, its main window on the screen. Sets
# E2E_RUN (the folder) and E2E_MAIN (the main window's id).
e2e_start_main_window() {
    E2E_RUN="$E2E_TMP/run"
    e2e_prepare_workdir "$E2E_RUN"
    if [ $# -eq 0 ]; then
        set -- 11 6 3 10 3 10 40 2
    fi
    e2e_write_settings "$E2E_RUN" "$@"
    e2e_start_app "$E2E_RUN"
    E2E_MAIN=$(e2e_wait_window "$MAIN")
}

# The start on a Wayland compositor: the usual times with the tea at TEA minutes, in
# $E2E_TMP/run (E2E_RUN), the program started there on the compositor named by WAYLAND_DISPLAY
# (never the Xvfb), with Qt's Wayland log when E2E_WAYLAND_DEBUG is set. The caller waits for the
# window as its compositor shows it.
e2e_start_on_wayland() {
    E2E_RUN="$E2E_TMP/run"
    e2e_prepare_workdir "$E2E_RUN"
    e2e_write_settings "$E2E_RUN" 11 6 3 10 "$1" 10 40 2
    e2e_start_app "$E2E_RUN" -u DISPLAY ${E2E_WAYLAND_DEBUG:+WAYLAND_DEBUG=1}
}

# Waits for the program to end; sets E2E_APP_STATUS. Fails after the timeout (seconds).
e2e_wait_app_exit() {
    local timeout=${1:-20} i
    for i in $(seq 1 $((timeout * 10))); do
        if ! kill -0 "$E2E_APP_PID" 2>/dev/null; then
            local status=0
            wait "$E2E_APP_PID" || status=$?
            E2E_APP_STATUS=$status
            E2E_APP_PID=""
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "the program did not end within ${timeout}s"
}

e2e_app_running() { [ -n "$E2E_APP_PID" ] && kill -0 "$E2E_APP_PID" 2>/dev/null; }

# Waits for an event: runs the command every tenth of a second until it succeeds, for TIMEOUT
# (whole) seconds at the most. The bound is what a busy machine may take, not a delay the test
# expects. e2e_wait_for fails the test with DESCRIPTION and what the command said last;
# e2e_wait_until only returns 1, having said it, for the scripts that count their checks.
# The program started by e2e_start_app ending meanwhile ends the wait at once.
#   e2e_wait_for "Options shows rice at 59" 10 fields_include Options 'Riz=59'
#   check "the program ends" e2e_wait_until 20 e2e_ended "$pid"
e2e_wait_until() {
    local timeout=$1 said=""
    shift
    local deadline=$((${EPOCHREALTIME//[!0-9]/} + timeout * 1000000))
    until said=$("$@" 2>&1); do
        if [ -n "$E2E_APP_PID" ] && ! kill -0 "$E2E_APP_PID" 2>/dev/null; then
            echo "the program ended meanwhile${said:+; $said}"
            return 1
        fi
        if ((${EPOCHREALTIME//[!0-9]/} >= deadline)); then
            echo "not within ${timeout}s${said:+; $said}"
            return 1
        fi
        sleep 0.1
    done
}
e2e_wait_for() {
    local what=$1 said
    shift
    said=$(e2e_wait_until "$@") || e2e_fail "$what: $said"
}

# Whether a process has ended: it is gone, or it is a zombie. A program that is not the test's
# child (the desktop entry's, whose starter has gone) is reaped by the first process of the
# machine or container, which may take seconds on a busy one.
e2e_ended() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [ "${stat%% *}" = Z ] || { echo "the process $1 still runs"; return 1; }
}

# The ids of the mapped windows whose title is exactly NAME (one a line; none: empty).
e2e_find_windows() {
    local name=$1
    local pattern
    pattern="^$(printf '%s' "$name" | sed 's/[][\.*^$(){}?+|/]/\\&/g')\$"
    xdotool search --onlyvisible --name "$pattern" 2>/dev/null || true
}

# Waits until a mapped window titled exactly NAME exists and prints its id.
e2e_wait_window() {
    local name=$1 timeout=${2:-20} i ids
    for i in $(seq 1 $((timeout * 10))); do
        ids=$(e2e_find_windows "$name")
        if [ -n "$ids" ]; then
            printf '%s\n' "$ids" | head -n1
            return 0
        fi
        if [ -n "$E2E_APP_PID" ] && ! kill -0 "$E2E_APP_PID" 2>/dev/null; then
            e2e_fail "the program ended while waiting for the window \"$name\""
        fi
        sleep 0.1
    done
    e2e_fail "no window \"$name\" within ${timeout}s"
}

# Waits until no mapped window titled NAME is left.
e2e_wait_window_gone() {
    local name=$1 timeout=${2:-10} i
    for i in $(seq 1 $((timeout * 10))); do
        [ -z "$(e2e_find_windows "$name")" ] && return 0
        sleep 0.1
    done
    e2e_fail "the window \"$name\" is still there after ${timeout}s"
}

# Prints "X Y WIDTH HEIGHT" of a window (its inside, in root coordinates).
e2e_window_geometry() {
    local id=$1
    local x y w h
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    printf '%s %s %s %s\n' "$X" "$Y" "$WIDTH" "$HEIGHT"
}

# Presses a key in a window, giving it the input focus first (no window manager runs).
e2e_key() {
    local id=$1
    shift
    xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
    xdotool key --clearmodifiers "$@"
}

# Moves the pointer to x, y inside a window and clicks the left button.
e2e_click() {
    local id=$1 x=$2 y=$3
    xdotool mousemove --window "$id" "$x" "$y"
    sleep 0.1 # the move and the press seen apart, as a hand makes them
    xdotool click 1
}

# Confirms the failure box titled "Zovudaz" with Enter and waits for it to go.
e2e_confirm_failure_box() {
    local id
    id=$(e2e_wait_window Zovudaz "${1:-20}")
    e2e_key "$id" Return
    e2e_wait_window_gone Zovudaz
}

e2e_screenshot() {
    import -display "$DISPLAY" -window root "$1"
}

# The colour of one pixel of a picture, as "R G B" (0..255).
e2e_pixel() {
    local file=$1 x=$2 y=$3
    convert "$file" -format "%[fx:int(255*p{$x,$y}.r+0.5)] %[fx:int(255*p{$x,$y}.g+0.5)] %[fx:int(255*p{$x,$y}.b+0.5)]\n" info:
}

# How many pixels of the rectangle (x, y, w, h) have exactly the colour R G B.
e2e_count_colour() {
    local file=$1 x=$2 y=$3 w=$4 h=$5 r=$6 g=$7 b=$8
    convert "$file" -alpha off -crop "${w}x${h}+${x}+${y}" +repage -depth 8 txt:- |
        awk -v c="($r,$g,$b)" 'NR > 1 { if (index($2, c) == 1) n++ } END { print n + 0 }'
}

# ---------------------------------------------------------------- the program's windows

A11Y=(/usr/bin/python3 "$ZOVUDAZ_SOURCE_DIR/tests/e2e/dialogs_a11y.py")
MAIN='Zovudaz 1.1 ;-)'
# Menu titles' places in the main window's menu bar.
MENU_FICHIER_X=20
MENU_AIDE_X=77

# A private D-Bus session with the accessibility bus, so that the fields and the hover texts can
# be read.
e2e_start_a11y() {
    e2e_require dbus-launch
    eval "$(dbus-launch --sh-syntax)"
    E2E_EXTRA_PIDS+=("$DBUS_SESSION_BUS_PID")
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    E2E_EXTRA_PIDS+=("$!")
}

# The menu's popup: the program's one mapped window without a title of its own.
find_popup() {
    local w
    for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = zovudaz ]; then
            echo "$w"
        fi
    done | tail -n1
}

# Conditions for e2e_wait_for: a menu's popup is on the screen; none is. A menu's item is
# handled before its popup leaves the screen.
menu_open() { [ -n "$(find_popup)" ] || { echo "no menu is open"; return 1; }; }
menu_closed() { [ -z "$(find_popup)" ] || { echo "a menu is still open"; return 1; }; }

# Clicks the menu title at x in the main window's menu bar, then the item with the given index.
choose_menu_item() {
    local main=$1 x=$2 index=$3 popup
    e2e_click "$main" "$x" 10
    e2e_wait_for "the menu opens" 20 menu_open
    popup=$(find_popup)
    local px py pw ph
    read -r px py pw ph < <(e2e_window_geometry "$popup")
    xdotool mousemove $((px + 30)) $((py + 11 + 22 * index))
    sleep 0.2 # the item under the pointer is highlighted before the press, as a hand does it
    xdotool click 1
}

# The entry fields of a window, "name=text" a line.
field_texts() { "${A11Y[@]}" texts "${1:-Options}"; }

# Conditions for e2e_wait_for: a window's entry fields include the line "name=text"; the
# window is the active one; a control of the window is named NAME. Each says what there is when
# it is not so.
fields_include() {
    local texts
    texts=$(field_texts "$1" 2>&1) || true
    grep -qxF -- "$2" <<<"$texts" || { echo "the fields read: ${texts//$'\n'/ | }"; return 1; }
}
window_active() { "${A11Y[@]}" active "$1"; }
names_include() {
    local names
    names=$("${A11Y[@]}" names "$1" 2>&1) || true
    grep -qxF -- "$2" <<<"$names" || { echo "the names are: ${names//$'\n'/ | }"; return 1; }
}

# Waits until the file has the given bytes.
wait_file() {
    local expected=$1 actual=$2 i
    for i in $(seq 1 50); do
        cmp -s "$expected" "$actual" && return 0
        sleep 0.1
    done
    return 1
}

# The pictures' left edges in the main window's bar, by place from the left (1 to 8); they lie
# 9 pixels below the top of the bar, under the menu bar.
PICTURE_LEFTS=(0 10 50 89 130 170 210 250 290)

# Moves the pointer over the picture at the given place (twice, so that Qt sees a move).
hover_picture() {
    local main=$1 place=$2
    local x=$((PICTURE_LEFTS[place] + 16)) y=$((MENU_BAR_HEIGHT + 9 + 16))
    xdotool mousemove --window "$main" "$x" "$y"
    sleep 0.2 # Qt folds the moves that wait in its queue together
    xdotool mousemove --window "$main" $((x + 1)) "$y"
}

# Clicks the picture at the given place.
click_picture() {
    local main=$1 place=$2
    e2e_click "$main" $((PICTURE_LEFTS[place] + 16)) $((MENU_BAR_HEIGHT + 9 + 16))
}

# The menu bar's height: the main window's inside less its 160-pixel client area. Sets
# MENU_BAR_HEIGHT.
measure_menu_bar() {
    local mx my mw mh
    read -r mx my mw mh < <(e2e_window_geometry "$1")
    MENU_BAR_HEIGHT=$((mh - 160))
    ((MENU_BAR_HEIGHT > 0)) || e2e_fail "the main window is only $mh pixels high"
}

# Checks that a dialog of the given size lies centred over the main window. No window manager
# runs, so the outer frames are the client areas.
check_centred() {
    local main=$1 dialog=$2 width=$3 height=$4
    local mx my mw mh dx dy dw dh
    read -r mx my mw mh < <(e2e_window_geometry "$main")
    read -r dx dy dw dh < <(e2e_window_geometry "$dialog")
    [ "$dw x $dh" = "$width x $height" ] || e2e_fail "the dialog is $dw x $dh, not $width x $height"
    local want_x=$((mx + (mw - dw) / 2)) want_y=$((my + (mh - dh) / 2))
    ((want_x < 0)) && want_x=0
    ((want_y < 0)) && want_y=0
    [ "$dx $dy" = "$want_x $want_y" ] || e2e_fail "the dialog is at $dx,$dy, not centred at $want_x,$want_y"
}
