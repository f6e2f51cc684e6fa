#!/usr/bin/env bash
# Started where there is no screen (neither DISPLAY nor WAYLAND_DISPLAY), or where the screen
# named cannot be reached (no X server at that number, a Wayland socket left by a compositor
# that has gone, an X server that refuses our authorisation), the program says so in one French
# line on the standard error and ends with status 0 at once, without a core dump. A platform that
# needs no display server (offscreen), chosen in the environment or with -platform, still starts,
# and so does the program on a screen that it can reach among those named.
#   none         no screen named; offscreen; Qt's -display
#   unreachable  a screen named that cannot be reached, or one that can among those named
#   silent       a screen that takes the connection and never answers
#   stops        a screen that answers a little and stops, or answers the check and then freezes
#                inside Qt's own start: the line within 5 s of the check's bound
# ctest cases: none unreachable silent stops
source "$(dirname "$0")/lib.sh"

case=${1:-}
case "$case" in
none | unreachable | silent | stops) ;;
*) echo "usage: $0 none|unreachable|silent|stops" >&2 && exit 2 ;;
esac
e2e_init
E2E_RUN="$E2E_TMP/run"
e2e_prepare_workdir "$E2E_RUN"
e2e_write_settings "$E2E_RUN" 11 6 3 10 3 10 40 2

x_display=$DISPLAY
live_display=$x_display

# Runs the program with these environment settings, then "--" and its arguments; sets status,
# err (the standard error) and cores (the core files left in its folder). Core files are allowed.
run_unreachable() {
    local settings=() arguments=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        settings+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    arguments=("$@")
    rm -f "$E2E_RUN"/core*
    set +e
    (cd "$E2E_RUN" && ulimit -c unlimited 2>/dev/null
     exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
         "${settings[@]}" timeout "${run_timeout:-10}" "$ZOVUDAZ_BIN" "${arguments[@]}") \
        2>"$E2E_TMP/err.log" >/dev/null
    status=$?
    set -e
    err=$(grep -v -e '^QStandardPaths' -e '^ALSA lib' "$E2E_TMP/err.log" || true)
    cores=$(find "$E2E_RUN" -maxdepth 1 -name 'core*' | wc -l)
}

line() { echo "Zovudaz : aucun écran n'est disponible (impossible de joindre l'écran $1)."; }

# Fake display servers (tests/e2e/fake_display.py), for X (the first free display number, in the
# abstract namespace, where libxcb looks first) and for Wayland.
fake_display() { # fake_display <how> <where> <log>
    python3 "$ZOVUDAZ_SOURCE_DIR/tests/e2e/fake_display.py" "$1" "$2" "$3" &
    E2E_EXTRA_PIDS+=($!)
    local i
    for i in $(seq 1 100); do
        [ -e "$3" ] && return 0
        sleep 0.1
    done
    e2e_fail "the fake display at $2 did not start"
}

# Runs the program without a display; sets status and err (the standard error, one line per line).
run_without_display() {
    set +e
    (cd "$E2E_RUN" && exec env -u DISPLAY -u WAYLAND_DISPLAY "$@" timeout 10 "$ZOVUDAZ_BIN") \
        2>"$E2E_TMP/err.log" >/dev/null
    status=$?
    set -e
    err=$(grep -v -e '^QStandardPaths' -e '^ALSA lib' "$E2E_TMP/err.log" || true)
}

# No screen named at all; a platform that needs none; Qt's -display.
case_none() {
    x11_line="Zovudaz : aucun écran n'est disponible (DISPLAY n'est pas défini)."
    wayland_line="Zovudaz : aucun écran n'est disponible (WAYLAND_DISPLAY n'est pas défini)."
    for platform in "" xcb "wayland;xcb" wayland; do
        if [ -z "$platform" ]; then
            run_without_display -u QT_QPA_PLATFORM
        else
            run_without_display QT_QPA_PLATFORM="$platform"
        fi
        expected=$x11_line
        [ "$platform" = wayland ] && expected=$wayland_line
        check "platform '${platform:-default}': status 0" test "$status" -eq 0
        check "platform '${platform:-default}': one French line" test "$err" = "$expected"
    done

    # Offscreen needs no display: the program runs (and is stopped by timeout after a while).
    (cd "$E2E_RUN" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
        timeout 2 "$ZOVUDAZ_BIN") >/dev/null 2>&1 && status=0 || status=$?
    check "offscreen from the environment still runs" test "$status" -eq 124
    (cd "$E2E_RUN" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        timeout 2 "$ZOVUDAZ_BIN" -platform offscreen) >/dev/null 2>&1 && status=0 || status=$?
    check "offscreen with -platform still runs" test "$status" -eq 124

    # Qt's -display argument names the X server as DISPLAY does.
    (cd "$E2E_RUN" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
        timeout 2 "$ZOVUDAZ_BIN" -display "$x_display") >/dev/null 2>&1 && status=0 || status=$?
    check "xcb with -display still runs" test "$status" -eq 124
}

# A screen that can be reached among those named: the program runs (stopped by timeout).
run_reachable() {
    set +e
    (cd "$E2E_RUN" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        -u XDG_SESSION_TYPE "$@" timeout 2 "$ZOVUDAZ_BIN" "${arguments[@]}") >/dev/null 2>&1
    status=$?
    set -e
}

# A screen that is named but cannot be reached, and one that can among those named.
case_unreachable() {
    # An X display number with no server behind it.
    dead_display=""
    for n in $(seq 9000 9100); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && ! xdpyinfo -display ":$n" >/dev/null 2>&1; then
            dead_display=":$n"
            break
        fi
    done
    [ -n "$dead_display" ] || e2e_fail "no free X display number between 9000 and 9100"
    # A Wayland socket whose compositor has gone: the file is there, no one listens.
    python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' \
        "$XDG_RUNTIME_DIR/wayland-stale"
    # An X server that takes only clients with its cookie.
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    xauth -f "$E2E_TMP/server.auth" add :0 . "$cookie" 2>/dev/null # the server takes all its cookies
    mkfifo "$E2E_TMP/authfd"
    Xvfb -displayfd 9 -auth "$E2E_TMP/server.auth" -screen 0 640x480x24 -nolisten tcp -noreset \
        9>"$E2E_TMP/authfd" >"$E2E_TMP/xvfb-auth.log" 2>&1 &
    E2E_EXTRA_PIDS+=($!)
    read -r -t 20 auth_number <"$E2E_TMP/authfd" || e2e_fail "the second Xvfb did not start"
    auth_display=":$auth_number"
    xauth -f "$E2E_TMP/client.auth" add "$auth_display" . "$cookie" 2>/dev/null
    : >"$E2E_TMP/empty.auth"

    # case | environment, "--", arguments | the screen named in the line
    while IFS='|' read -r what settings named; do
        # shellcheck disable=SC2086 # the settings are words
        run_unreachable $settings
        check "$what: status 0 (not an abort)" test "$status" -eq 0
        check "$what: no core" test "$cores" -eq 0
        check "$what: one French line" test "$err" = "$(line "$named")"
    done <<CASES
no X server at DISPLAY|DISPLAY=$dead_display --|$dead_display
no X server at DISPLAY, xcb chosen|DISPLAY=$dead_display QT_QPA_PLATFORM=xcb --|$dead_display
no X server at -display, a live DISPLAY|DISPLAY=$live_display -- -display $dead_display|$dead_display
authorisation refused|DISPLAY=$auth_display XAUTHORITY=$E2E_TMP/empty.auth --|$auth_display
a stale Wayland socket, wayland chosen|WAYLAND_DISPLAY=wayland-stale QT_QPA_PLATFORM=wayland --|wayland-stale
a stale Wayland socket, a dead X server|WAYLAND_DISPLAY=wayland-stale DISPLAY=$dead_display --|wayland-stale
no Wayland socket at all|WAYLAND_DISPLAY=wayland-none --|wayland-none
CASES

    arguments=(-display "$live_display")
    run_reachable DISPLAY="$dead_display"
    check "a dead DISPLAY, a live -display: runs" test "$status" -eq 124
    arguments=()
    run_reachable WAYLAND_DISPLAY=wayland-stale DISPLAY="$live_display"
    check "a stale Wayland socket, a live X server: runs on X" test "$status" -eq 124
    run_reachable DISPLAY="$auth_display" XAUTHORITY="$E2E_TMP/client.auth"
    check "the X server's cookie given: runs" test "$status" -eq 124
}

# A screen that takes the connection and never answers: the line within the check's bound (5 s),
# not a hang. The program is given 15 s by timeout.
case_silent() {

    # A stopped X server: our own Xvfb, stopped with SIGSTOP while the program tries it.
    mkfifo "$E2E_TMP/stoppedfd"
    Xvfb -displayfd 9 -screen 0 640x480x24 -nolisten tcp -noreset \
        9>"$E2E_TMP/stoppedfd" >"$E2E_TMP/xvfb-stopped.log" 2>&1 &
    stopped_pid=$!
    E2E_EXTRA_PIDS+=("$stopped_pid")
    read -r -t 20 stopped_number <"$E2E_TMP/stoppedfd" || e2e_fail "the stopped Xvfb did not start"
    stopped_display=":$stopped_number"
    fake_display silent @x11 "$E2E_TMP/silent-x.log"
    silent_number=$(sed -n '1s/^://p' "$E2E_TMP/silent-x.log")
    fake_display silent "$XDG_RUNTIME_DIR/wayland-silent" "$E2E_TMP/silent-wayland.log"

    # case | environment | the screen named in the line | the silent server's log
    kill -STOP "$stopped_pid"
    while IFS='|' read -r what settings named log; do
        started=$(date +%s%N)
        # shellcheck disable=SC2086 # the settings are words
        run_timeout=15 run_unreachable $settings --
        took_ms=$((($(date +%s%N) - started) / 1000000))
        check "$what: status 0 (not a hang)" test "$status" -eq 0
        check "$what: one French line" test "$err" = "$(line "$named")"
        check "$what: within the bound ($took_ms ms)" test "$took_ms" -lt 9000
        if [ -n "$log" ]; then
            check "$what: the program did connect" grep -q accepted "$log"
        fi
    done <<CASES
a stopped X server|DISPLAY=$stopped_display|$stopped_display|
an X socket that never answers|DISPLAY=:$silent_number|:$silent_number|$E2E_TMP/silent-x.log
a Wayland socket that never answers|WAYLAND_DISPLAY=wayland-silent QT_QPA_PLATFORM=wayland|wayland-silent|$E2E_TMP/silent-wayland.log
CASES
    kill -CONT "$stopped_pid"

    # A silent Wayland socket before a live X server (Qt tries Wayland first when WAYLAND_DISPLAY is
    # set): the program comes up on X once the bound is over.
    (cd "$E2E_RUN" && exec env -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE WAYLAND_DISPLAY=wayland-silent \
        DISPLAY="$live_display" "$ZOVUDAZ_BIN") >>"$E2E_TMP/app.log" 2>&1 &
    E2E_APP_PID=$!
    e2e_wait_window "$MAIN" 15 >/dev/null
    echo "ok: a silent Wayland socket, a live X server: the window comes up on X"
    e2e_stop_pid "$E2E_APP_PID"
    E2E_APP_PID=""
}

# A Wayland compositor, or an X server, that answers a little and then nothing (the check waits
# for a whole answer: the line once its bound is over), or answers the check in full and then
# freezes (the check lets Qt start, which waits on it; the start's watch says it 5 s after its
# last answer). Within 5 s of the check's bound either way; the program is given 20 s.
case_stops() {
    fake_display x-then-silent @x11 "$E2E_TMP/x-then-silent.log"
    frozen_x=$(head -n 1 "$E2E_TMP/x-then-silent.log")
    # case | how the fake answers | where it listens | the environment | the screen named
    while IFS='|' read -r what how where settings named; do
        log="$E2E_TMP/$how.log"
        [ -e "$log" ] || fake_display "$how" "$where" "$log"
        started=$(date +%s%N)
        # shellcheck disable=SC2086 # the settings are words
        run_timeout=20 run_unreachable $settings --
        took_ms=$((($(date +%s%N) - started) / 1000000))
        check "$what: status 0 (not a hang)" test "$status" -eq 0
        check "$what: one French line" test "$err" = "$(line "$named")"
        check "$what: within 5 s of the bound ($took_ms ms)" test "$took_ms" -lt 10000
        check "$what: the program did connect" grep -q accepted "$log"
        case "$how" in
        *then-silent)
            # The check's round trip answered, then Qt's own connection, never answered.
            check "$what: Qt's start was reached" test "$(grep -c accepted "$log")" -ge 2
            check "$what: the check was answered" grep -q answered "$log"
            ;;
        esac
    done <<CASES
a Wayland socket that closes at once|closing|$XDG_RUNTIME_DIR/wayland-closing|WAYLAND_DISPLAY=wayland-closing QT_QPA_PLATFORM=wayland|wayland-closing
a Wayland socket that sends garbage, then nothing|garbage|$XDG_RUNTIME_DIR/wayland-garbage|WAYLAND_DISPLAY=wayland-garbage|wayland-garbage
a compositor that lists one global, then nothing|one-global|$XDG_RUNTIME_DIR/wayland-one|WAYLAND_DISPLAY=wayland-one QT_QPA_PLATFORM=wayland|wayland-one
a compositor that answers the check, then freezes|then-silent|$XDG_RUNTIME_DIR/wayland-frozen|WAYLAND_DISPLAY=wayland-frozen QT_QPA_PLATFORM=wayland|wayland-frozen
an X server that answers the check, then freezes|x-then-silent|@x11|DISPLAY=$frozen_x|$frozen_x
CASES
}

"case_$case"

e2e_checks_done "no display, or none that can be reached or answers: one French line, status 0, no core, within the bound; offscreen and a reachable screen still run"
