# Shared helpers for the end-to-end tests: a private X server, the program started in a working
# folder of its own, windows found by name, screenshots and pixel colours, and a clean stop.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init                      # temp folder $E2E_TMP, private Xvfb on $DISPLAY, cleanup trap
#   e2e_prepare_workdir "$E2E_TMP/run"   # folder with chimes.wav (and nothing else)
#   e2e_start_app "$E2E_TMP/run"  # starts $ZOVUDAZ_BIN there; $E2E_APP_PID
#   id=$(e2e_wait_window 'Zovudaz 1.1 ;-)')
#   e2e_screenshot "$E2E_TMP/shot.png"
#   e2e_pass "what was shown"
#
# Environment: ZOVUDAZ_BIN (the program), ZOVUDAZ_SOURCE_DIR (the repository), ZOVUDAZ_BUILD_DIR.
# Each test runs its own Xvfb, so tests can run side by side. Everything started here is stopped
# by the exit trap. Set E2E_KEEP=1 to keep the temporary folder.

set -euo pipefail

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
        e2e_fail "Xvfb did not start (see $E2E_TMP/xvfb.log)"
    fi
    rm -f "$fifo"
    export DISPLAY=":$number"
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    e2e_log "Xvfb on $DISPLAY"
}

# The temporary folder, the cleanup trap and the X server.
e2e_init() {
    [ -n "${ZOVUDAZ_BIN:-}" ] || e2e_fail "ZOVUDAZ_BIN is not set (run through ctest)"
    [ -x "$ZOVUDAZ_BIN" ] || e2e_fail "no program at $ZOVUDAZ_BIN"
    : "${ZOVUDAZ_SOURCE_DIR:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
    export ZOVUDAZ_SOURCE_DIR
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
e2e_write_settings() {
    local dir=$1
    shift
    {
        printf 'Temps de Cuisson:\r\n'
        local value
        for value in "$@"; do
            printf '%s\r\n' "$value"
        done
    } >"$dir/Zovudaz.ini"
}

# Starts the program in a folder; its output goes to $E2E_TMP/app.log.
e2e_start_app() {
    local dir=$1
    shift
    (cd "$dir" && exec env "$@" "$ZOVUDAZ_BIN") >>"$E2E_TMP/app.log" 2>&1 &
    E2E_APP_PID=$!
    e2e_log "program started, pid $E2E_APP_PID"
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
    sleep 0.1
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
