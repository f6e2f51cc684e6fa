# The benchmark's clean session, shared by bench/run.sh and bench/tools/session.sh (sourced): a
# work folder, Xvfb servers of its own (96 dpi, no window manager), a private D-Bus session bus
# and no system bus, a private PulseAudio server whose one sink is a null sink in the chime's
# format, and the measured program run under env -i in a folder holding chimes.wav and the
# benchmark's settings.
#
#   session_prepare WORK CHIME     # WORK/home, WORK/run (private), WORK/app: the chime, Zovudaz.ini
#   session_start_xvfb NAME        # an X server; sets XDISPLAY_NAME
#   session_start_bus              # sets SESSION_BUS, the bus's address
#   session_start_pulse            # sets SESSION_PULSE, the sound server's address
#   session_env DISPLAY [NAME=VALUE...] COMMAND... &  # COMMAND in the clean environment, in
#                                  # WORK/app, in the place of the shell it runs in (so: with &)
#   session_wait_mapped OUT WATCHER   # waits for mapwatch's "mapped" line in OUT
#   session_stop                   # ends the servers (their ids are in SESSION_PIDS)

source "$(dirname "${BASH_SOURCE[0]}")/../../tools/settings-file.sh"

SESSION_WORK=
SESSION_PIDS=()

session_prepare() {
  SESSION_WORK=$1
  mkdir -p "$SESSION_WORK/home" "$SESSION_WORK/run" "$SESSION_WORK/app"
  chmod 700 "$SESSION_WORK/run"
  cp "$2" "$SESSION_WORK/app/chimes.wav"
  # Tea lasts 1 minute for the rhythm and chime runs; rice keeps its 10 minutes for the CPU run
  # and the long countdown.
  write_settings_file "$SESSION_WORK/app/Zovudaz.ini" 11 6 3 10 1 10 40 2
}

# wait_for FILE WHAT: waits up to 10 s for FILE to exist and be non-empty.
wait_for() {
  local i
  for i in $(seq 200); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  echo "$2 did not start" >&2
  exit 1
}

session_start_xvfb() {
  local num="$SESSION_WORK/xvfb.$1.num"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -dpi 96 -nolisten tcp -noreset \
    3>"$num" 2>"$SESSION_WORK/xvfb.$1.log" &
  SESSION_PIDS+=($!)
  wait_for "$num" Xvfb
  printf -v "XDISPLAY_$1" ':%s' "$(head -1 "$num")"
}

# Without a session bus, libdbus would start a bus of its own for each X display and leave it
# running.
session_start_bus() {
  dbus-daemon --session --nofork --address="unix:path=$SESSION_WORK/bus" --print-address=1 \
    >"$SESSION_WORK/bus.address" 2>"$SESSION_WORK/bus.log" &
  SESSION_PIDS+=($!)
  wait_for "$SESSION_WORK/bus.address" dbus-daemon
  SESSION_BUS=$(head -1 "$SESSION_WORK/bus.address")
}

# One null sink in the chime's own format, so nothing is converted.
session_start_pulse() {
  local i
  env -i PATH=/usr/bin:/bin HOME="$SESSION_WORK/home" XDG_RUNTIME_DIR="$SESSION_WORK/run" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-null-sink sink_name=bench rate=44100 channels=1 format=s16le" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$SESSION_WORK/pulse.sock" \
    >"$SESSION_WORK/pulse.log" 2>&1 &
  SESSION_PIDS+=($!)
  for i in $(seq 200); do
    [ -S "$SESSION_WORK/pulse.sock" ] && break
    sleep 0.05
  done
  [ -S "$SESSION_WORK/pulse.sock" ] ||
    { cat "$SESSION_WORK/pulse.log" >&2; echo "pulseaudio did not start" >&2; exit 1; }
  SESSION_PULSE="unix:$SESSION_WORK/pulse.sock"
}

session_env() {
  local display=$1
  shift
  exec env -i -C "$SESSION_WORK/app" PATH=/usr/bin:/bin HOME="$SESSION_WORK/home" \
    XDG_RUNTIME_DIR="$SESSION_WORK/run" LANG=C.UTF-8 DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$SESSION_WORK/no-system-bus" \
    PULSE_SERVER="$SESSION_PULSE" "$@"
}

# Succeeds once OUT holds mapwatch's line, within 30 s and while WATCHER runs.
session_wait_mapped() {
  local i
  for i in $(seq 600); do
    grep -q '^mapped' "$1" && return 0
    kill -0 "$2" 2>/dev/null || break
    sleep 0.05
  done
  grep -q '^mapped' "$1"
}

session_stop() {
  local p
  for p in "${SESSION_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${SESSION_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
}
