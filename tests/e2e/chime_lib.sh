# Shared by the tests of the chime through a real sound server (test_chime_*.sh), sourced after
# lib.sh: a private PulseAudio server with one null sink on a socket of the test's own, a
# listener on the sink's monitor that tells when the chime is heard, a stand-in for a wedged
# server (a socket that takes connections and never answers), the one-minute custom countdown,
# and a probe of whether the window answers.
#
#   chime_init            # Xvfb, the accessibility bus, the sound server, the main window
#   chime_start_countdown # a one-minute custom countdown; sets CHIME_STARTED (boot clock, s)
#   chime_at 20           # waits until 20 s after the start
#   pulse_kill; pulse_start; pulse_wedge
#   chime_listen          # sets CHIME_HEARD_FILE, where the time the chime is heard goes
#   chime_quit_at_once    # "Quitter" ends the program with status 0 within 2 s; sets CHIME_QUIT

CHIME_SOCKET=""
CHIME_PULSE_PID=""

# Seconds on the boot clock.
chime_now() {
    local up _
    read -r up _ </proc/uptime
    printf '%s\n' "$up"
}
chime_at() {
    python3 -c "import time; time.sleep(max(0, $CHIME_STARTED + $1 - time.clock_gettime(time.CLOCK_BOOTTIME)))"
}
# Seconds since the start of the countdown, to the hundredth.
chime_elapsed() { python3 -c "import time; print(f'{time.clock_gettime(time.CLOCK_BOOTTIME) - $CHIME_STARTED:.2f}')"; }

pulse_start() {
    rm -f "$CHIME_SOCKET"
    mkdir -p "$E2E_TMP/pulse-home" "$E2E_TMP/pulse-runtime"
    chmod 700 "$E2E_TMP/pulse-runtime"
    HOME="$E2E_TMP/pulse-home" XDG_RUNTIME_DIR="$E2E_TMP/pulse-runtime" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
        -L "module-null-sink sink_name=chime rate=44100 channels=1 format=s16le" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$CHIME_SOCKET" \
        >>"$E2E_TMP/pulse.log" 2>&1 &
    CHIME_PULSE_PID=$!
    E2E_EXTRA_PIDS+=("$CHIME_PULSE_PID")
    local i
    for i in $(seq 1 100); do
        pactl --server="unix:$CHIME_SOCKET" info >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    e2e_fail "the sound server did not start: $(tail -5 "$E2E_TMP/pulse.log")"
}

pulse_kill() {
    kill -KILL "$CHIME_PULSE_PID" 2>/dev/null || true
    wait "$CHIME_PULSE_PID" 2>/dev/null || true
    rm -f "$CHIME_SOCKET"
    e2e_log "sound server killed at $(chime_elapsed) s"
}

# In the server's place, a socket that takes every connection and never says a word.
pulse_wedge() {
    rm -f "$CHIME_SOCKET"
    python3 - "$CHIME_SOCKET" <<'PY' &
import socket, sys, time
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(16)
held = []
while True:
    connection, _ = server.accept()
    held.append(connection)
PY
    E2E_EXTRA_PIDS+=("$!")
    local i
    for i in $(seq 1 50); do
        [ -S "$CHIME_SOCKET" ] && break
        sleep 0.1
    done
    e2e_log "a silent socket in the server's place at $(chime_elapsed) s"
}

# Records the null sink's monitor; the boot-clock time of the first sound goes to
# $CHIME_HEARD_FILE.
chime_listen() {
    CHIME_HEARD_FILE="$E2E_TMP/heard.$RANDOM"
    (parec --server="unix:$CHIME_SOCKET" --device=chime.monitor --raw --format=s16le \
        --rate=44100 --channels=1 --latency-msec=10 2>>"$E2E_TMP/parec.log" |
        python3 -c '
import array, sys, time
while True:
    data = sys.stdin.buffer.read1(4096)
    if not data:
        sys.exit(3)
    samples = array.array("h", data[: len(data) // 2 * 2])
    if any(abs(s) > 300 for s in samples):
        print(f"{time.clock_gettime(time.CLOCK_BOOTTIME):.3f}", flush=True)
        sys.exit(0)
' >"$CHIME_HEARD_FILE") &
    E2E_EXTRA_PIDS+=("$!")
}

# Whether the window answers: a round trip through the accessibility bus to the program's own
# thread, which must come back within the given seconds (a frozen window never answers).
chime_window_answers() {
    local limit=$1 before after names
    before=$(chime_now)
    names=$(timeout 10 "${A11Y[@]}" names "$MAIN" 2>&1) || true
    after=$(chime_now)
    printf '%s\n' "$names" | grep '^Temps ' >/dev/null || {
        echo "no answer: $(printf '%s' "$names" | tr '\n' '|')"
        return 1
    }
    python3 -c "import sys; d = $after - $before; print(f'{d:.2f} s'); sys.exit(0 if d <= $limit else 1)"
}

chime_init() {
    export SDL_AUDIODRIVER=pulseaudio
    e2e_init
    e2e_require pulseaudio pactl parec python3 convert
    CHIME_SOCKET="$E2E_TMP/pulse.sock"
    pulse_start
    export PULSE_SERVER="unix:$CHIME_SOCKET"
    e2e_start_a11y
    e2e_start_main_window 11 6 3 10 3 10 40 1
    measure_menu_bar "$E2E_MAIN"
    read -r CHIME_WX CHIME_WY _ _ < <(e2e_window_geometry "$E2E_MAIN")
}

# Red pixels of the clock on a screenshot.
chime_red_clock_pixels() {
    local top=$((CHIME_WY + MENU_BAR_HEIGHT))
    e2e_count_colour "$1" $((CHIME_WX + 88)) $((top + 50)) 153 56 255 0 0
}

chime_start_countdown() {
    click_picture "$E2E_MAIN" 8
    local dialog
    dialog=$(e2e_wait_window 'Temps Maxi')
    e2e_key "$dialog" ctrl+a
    xdotool type --delay 50 1
    xdotool windowfocus --sync "$dialog"
    CHIME_STARTED=$(chime_now)
    xdotool key --clearmodifiers Return
    e2e_wait_window_gone 'Temps Maxi'
}

# Waits for the failure box until the given second after the start; checks its text.
chime_expect_box() {
    local by=$1 text=$2 box="" i
    while [ -z "$box" ]; do
        box=$(e2e_find_windows Zovudaz | head -n1)
        [ -n "$box" ] && break
        python3 -c "import sys, time; sys.exit(0 if time.clock_gettime(time.CLOCK_BOOTTIME) < $CHIME_STARTED + $by else 1)" ||
            e2e_fail "no failure box by $by s"
        sleep 0.2
    done
    CHIME_BOX_AT=$(chime_elapsed)
    CHIME_BOX=$box
    local names=""
    for i in $(seq 1 20); do
        names=$("${A11Y[@]}" names Zovudaz 2>/dev/null || true)
        printf '%s\n' "$names" | grep -xF "$text" >/dev/null && return 0
        sleep 0.2
    done
    e2e_fail "the box says: $(printf '%s' "$names" | tr '\n' '|')"
}

# "Quitter" ends the program with status 0 within 2 s, whatever the sound server is doing; sets
# CHIME_QUIT to the seconds it took.
chime_quit_at_once() {
    local before after
    before=$(chime_now)
    choose_menu_item "$E2E_MAIN" "$MENU_FICHIER_X" 1
    e2e_wait_app_exit 10
    after=$(chime_now)
    [ "$E2E_APP_STATUS" = 0 ] || e2e_fail "exit status $E2E_APP_STATUS"
    CHIME_QUIT=$(python3 -c "print(f'{$after - $before:.2f}')")
    python3 -c "import sys; sys.exit(0 if $CHIME_QUIT < 2 else 1)" || e2e_fail "Quitter took $CHIME_QUIT s"
}
