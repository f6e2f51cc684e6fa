# Shared by the tests of the chime through a real sound server (test_chime.sh), sourced after
# lib.sh: a private sound server with one null sink on a socket of the test's own (PulseAudio, or
# with CHIME_SERVER=pipewire PipeWire's pulse server beside pipewire and wireplumber on a bus of
# their own, as the desktops run them), a
# listener on the sink's monitor that tells when the chime is heard, a stand-in for a wedged
# server (a socket that takes connections and never answers), the one-minute custom countdown,
# and a probe of whether the window answers.
#
#   chime_init            # Xvfb, the accessibility bus, the sound server, the main window
#   chime_start_countdown # a one-minute custom countdown; sets CHIME_STARTED (boot clock, s)
#   chime_at 20           # waits until 20 s after the start
#   pulse_kill; pulse_start; pulse_wedge; pulse_stop; pulse_continue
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

CHIME_SERVER=${CHIME_SERVER:-pulseaudio}

# PipeWire's graph and session manager, which its pulse server needs; once for the test.
pipewire_start() {
    mkdir -p "$E2E_TMP/pulse-home" "$E2E_TMP/pulse-runtime"
    chmod 700 "$E2E_TMP/pulse-runtime"
    local bus="$E2E_TMP/pipewire-bus"
    dbus-daemon --session --nofork --address="unix:path=$bus" >>"$E2E_TMP/pulse.log" 2>&1 &
    E2E_EXTRA_PIDS+=("$!")
    local i
    for i in $(seq 1 50); do
        [ -S "$bus" ] && break
        sleep 0.1
    done
    # WirePlumber 0.4 (Debian 12) ends at once where logind does not run (a root without
    # systemd), as its Bluetooth monitor needs logind: a test's server has no Bluetooth. Later
    # WirePlumbers read another configuration and go on without logind.
    mkdir -p "$E2E_TMP/pulse-home/.config/wireplumber/bluetooth.lua.d"
    echo "bluez_monitor.enabled = false" \
        >"$E2E_TMP/pulse-home/.config/wireplumber/bluetooth.lua.d/51-no-bluetooth.lua"
    local run
    for run in pipewire wireplumber; do
        HOME="$E2E_TMP/pulse-home" XDG_RUNTIME_DIR="$E2E_TMP/pulse-runtime" \
            XDG_CONFIG_HOME="$E2E_TMP/pulse-home/.config" \
            DBUS_SESSION_BUS_ADDRESS="unix:path=$bus" "$run" >>"$E2E_TMP/pulse.log" 2>&1 &
        E2E_EXTRA_PIDS+=("$!")
    done
    PIPEWIRE_BUS="unix:path=$bus"
}

pulse_start() {
    rm -f "$CHIME_SOCKET"
    mkdir -p "$E2E_TMP/pulse-home" "$E2E_TMP/pulse-runtime"
    chmod 700 "$E2E_TMP/pulse-runtime"
    if [ "$CHIME_SERVER" = pipewire ]; then
        HOME="$E2E_TMP/pulse-home" XDG_RUNTIME_DIR="$E2E_TMP/pulse-runtime" \
            DBUS_SESSION_BUS_ADDRESS="$PIPEWIRE_BUS" pipewire-pulse >>"$E2E_TMP/pulse.log" 2>&1 &
    else
        HOME="$E2E_TMP/pulse-home" XDG_RUNTIME_DIR="$E2E_TMP/pulse-runtime" \
            pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
            -L "module-null-sink sink_name=chime rate=44100 channels=1 format=s16le" \
            -L "module-native-protocol-unix auth-anonymous=1 socket=$CHIME_SOCKET" \
            >>"$E2E_TMP/pulse.log" 2>&1 &
    fi
    CHIME_PULSE_PID=$!
    E2E_EXTRA_PIDS+=("$CHIME_PULSE_PID")
    local i
    for i in $(seq 1 100); do
        if pactl --server="unix:$CHIME_SOCKET" info >/dev/null 2>&1; then
            if [ "$CHIME_SERVER" = pipewire ]; then
                pactl --server="unix:$CHIME_SOCKET" load-module module-null-sink sink_name=chime \
                    rate=44100 channels=1 format=s16le >/dev/null
                pactl --server="unix:$CHIME_SOCKET" set-default-sink chime
            fi
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "the sound server did not start: $(tail -5 "$E2E_TMP/pulse.log")"
}

pulse_stop() {
    kill -STOP "$CHIME_PULSE_PID"
    e2e_log "sound server stopped at $(chime_elapsed) s"
}
pulse_continue() {
    kill -CONT "$CHIME_PULSE_PID"
    e2e_log "sound server continued at $(chime_elapsed) s"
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

# Waits for the first chime's sound, by the given second after the start; sets CHIME_HEARD (boot
# clock, s).
chime_wait_heard() {
    while [ ! -s "$CHIME_HEARD_FILE" ]; do
        python3 -c "import sys, time; sys.exit(0 if time.clock_gettime(time.CLOCK_BOOTTIME) < $CHIME_STARTED + $1 else 1)" ||
            e2e_fail "no chime heard by $1 s"
        sleep 0.02
    done
    CHIME_HEARD=$(cat "$CHIME_HEARD_FILE")
}

# Records the null sink's monitor into the given file.
chime_record() {
    parec --server="unix:$CHIME_SOCKET" --device=chime.monitor --raw --format=s16le --rate=44100 \
        --channels=1 --latency-msec=10 >"$1" 2>>"$E2E_TMP/parec.log" &
    E2E_EXTRA_PIDS+=("$!")
    CHIME_RECORDER=$!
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
    e2e_require pactl parec python3 convert
    if [ "$CHIME_SERVER" = pipewire ]; then
        e2e_require pipewire wireplumber pipewire-pulse dbus-daemon
        CHIME_SOCKET="$E2E_TMP/pulse-runtime/pulse/native"
        pipewire_start
    else
        e2e_require pulseaudio
        CHIME_SOCKET="$E2E_TMP/pulse.sock"
    fi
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

# Whether the recording in the given file holds chimes.wav whole, from its first sample, then
# silence. The monitor misses the first few milliseconds of a stream that joins (the server
# rewinds the sink to mix it in at once, and what the monitor had passed on stays passed on: 127
# samples with PulseAudio), so the recording may begin up to 10 ms into the chime. PulseAudio
# passes the samples as they are; PipeWire's graph resamples them, so there they are compared
# within a small error. With "last", only the last chime of the recording is looked at (PulseAudio
# only); with "begun", the same, and a last chime begun from its start that then breaks off once
# for at most 100 ms, losing at most 10 ms of its samples, passes too, saying where. Prints what
# it found.
chime_check_whole() {
    python3 - "$ZOVUDAZ_SOURCE_DIR/resources/chimes.wav" "$1" "$CHIME_SERVER" "${2:-}" <<'PY'
import array, sys, wave
with wave.open(sys.argv[1]) as chime:
    assert (chime.getframerate(), chime.getnchannels(), chime.getsampwidth()) == (44100, 1, 2)
    samples = chime.readframes(chime.getnframes())
played = open(sys.argv[2], "rb").read()
exact = sys.argv[3] != "pipewire"
def lead(data):
    i = 0
    while i + 1 < len(data) and data[i:i + 2] == b"\0\0":
        i += 2
    return i
chime = samples[lead(samples):].rstrip(b"\0")
if sys.argv[4] in ("last", "begun"):
    # The chime played again: from 10 ms into it, the last time it begins.
    at = played.rfind(chime[882:882 + 400])
    if at < 0:
        print("the chime is not played again")
        sys.exit(1)
    played = played[at - 882 if at >= 882 else 0:]
start = lead(played)
if exact:
    skipped = chime.find(played[start:start + 40], 0, 882 + 40)
    if skipped < 0 or skipped % 2:
        print("the recording does not begin within the chime's first 10 ms")
        sys.exit(1)
    chime = chime[skipped:]
    got = played[start:start + len(chime)]
    if got != chime:
        same = next((i for i in range(min(len(got), len(chime))) if got[i] != chime[i]), min(len(got), len(chime)))
        if sys.argv[4] == "begun" and same >= 882 and same % 2 == 0:
            # Begun again from its start: the rest may come after one short gap in which the
            # server took up to 10 ms more than it played.
            rest = played[start + same:]
            gap = lead(rest)
            found = chime.find(rest[gap:gap + 400], same, same + 882 + 400)
            tail = chime[found:] if found >= 0 else b""
            if 0 < gap <= 8820 and found >= 0 and found % 2 == 0 and rest[gap:gap + len(tail)] == tail:
                print(f"begun again from sample {skipped // 2}, whole but for a gap of {gap // 88.2:.0f} ms "
                      f"at {same // 88.2:.0f} ms, {(found - same) // 2} samples lost in it")
                sys.exit(0)
        print(f"differs at byte {same} of {len(chime)} (recorded {len(played) - start} from the first sound)")
        sys.exit(1)
    tail = played[start + len(chime):]
    if tail.count(0) != len(tail):
        print(f"sound after the chime's end: {len(tail) - tail.count(0)} bytes")
        sys.exit(1)
    print(f"{len(chime) // 2} samples from sample {skipped // 2}, then {len(tail) // 2} of silence")
    sys.exit(0)
want = array.array("h", chime)
got = array.array("h", played[start:start + len(played[start:]) // 2 * 2])
onset = next((i for i, v in enumerate(got) if abs(v) > 300), None)
first = next(i for i, v in enumerate(want) if abs(v) > 300)
if onset is None or len(got) - onset < len(want) - first - 441:
    print("the chime is not there whole")
    sys.exit(1)
def error(skip, count):
    return sum(abs(got[onset + i] - want[skip + i]) for i in range(count)) / count
skip = min(range(first, first + 442), key=lambda s: error(s, 400))
if error(skip, 400) > 800 or skip - first > 441:
    print(f"the recording does not begin within the chime's first 10 ms (best at {skip - first} samples, off by {error(skip, 400):.0f})")
    sys.exit(1)
whole = error(skip, len(want) - skip)
if whole > 800:
    print(f"not the chime to its end (off by {whole:.0f} on average)")
    sys.exit(1)
print(f"the chime from sample {skip - first}, off by {whole:.0f} on average (resampled)")
PY
}
