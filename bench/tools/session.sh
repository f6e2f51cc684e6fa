#!/usr/bin/env bash
# session.sh: runs one start-up of a program in the benchmark's clean session, for the deterministic
# looks at a start-up that bench/run.sh does not take (system calls, X round trips, instruction
# counts): an Xvfb server of its own (96 dpi, no window manager), a private D-Bus session bus, no
# system bus, and a private PulseAudio server whose one sink is a null sink, with the program in a
# folder holding chimes.wav and the benchmark's settings, under env -i as bench/run.sh runs it.
#
#   bench/tools/session.sh --mapwatch BUILD/mapwatch --title TITLE [--after SECONDS]
#       [--smaps FILE] [--wav FILE] -- COMMAND [ARGS...]
#
# COMMAND runs in the session's own folder, so give the program with an absolute path. COMMAND
# (which may be a wrapper such as `strace -f -o FILE PROGRAM` or `valgrind ... PROGRAM`)
# is started by mapwatch; SECONDS (default 1) after its window titled TITLE is mapped, it and the program it
# runs, if it is a wrapper, are sent SIGTERM, and the script prints mapwatch's line ("mapped ms=..."). The
# program's own output goes to the standard error. With --smaps, the program's /proc/PID/smaps is
# copied to FILE at that moment (with a wrapper, the wrapper's).
set -euo pipefail
# One block, read before it runs.
{

root=$(cd "$(dirname "$0")/../.." && pwd)
mapwatch=
title=
after=1
smaps=
wav="$root/resources/chimes.wav"
while [ $# -gt 0 ]; do
  case "$1" in
    --mapwatch) mapwatch=$(realpath "$2"); shift ;;
    --title) title=$2; shift ;;
    --after) after=$2; shift ;;
    --smaps) smaps=$(realpath -m "$2"); shift ;;
    --wav) wav=$(realpath "$2"); shift ;;
    --) shift; break ;;
    *) echo "usage: $0 --mapwatch MAPWATCH --title TITLE [--after SECONDS] [--smaps FILE] [--wav FILE] -- COMMAND..." >&2; exit 2 ;;
  esac
  shift
done
[ -n "$mapwatch" ] && [ -n "$title" ] && [ $# -gt 0 ] || { echo "$0: --mapwatch, --title and a command are needed" >&2; exit 2; }

work=$(mktemp -d /tmp/zovudaz-session.XXXXXX)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/run" "$work/app"
chmod 700 "$work/run"
cp "$wav" "$work/app/chimes.wav"
printf 'Temps de Cuisson:\r\n11\r\n6\r\n3\r\n10\r\n1\r\n10\r\n40\r\n2\r\n' >"$work/app/Zovudaz.ini"

wait_for() {
  local i
  for i in $(seq 200); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  echo "$2 did not start" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 1280x800x24 -dpi 96 -nolisten tcp -noreset 3>"$work/xvfb.num" \
  2>"$work/xvfb.log" &
pids+=($!)
wait_for "$work/xvfb.num" Xvfb
display=":$(head -1 "$work/xvfb.num")"
dbus-daemon --session --nofork --address="unix:path=$work/bus" --print-address=1 \
  >"$work/bus.address" 2>"$work/bus.log" &
pids+=($!)
wait_for "$work/bus.address" dbus-daemon
env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
  -L "module-null-sink sink_name=bench rate=44100 channels=1 format=s16le" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse.sock" \
  >"$work/pulse.log" 2>&1 &
pids+=($!)
for i in $(seq 200); do
  [ -S "$work/pulse.sock" ] && break
  sleep 0.05
done
[ -S "$work/pulse.sock" ] || { cat "$work/pulse.log" >&2; exit 1; }

env -i -C "$work/app" PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
  LANG=C.UTF-8 DISPLAY="$display" QT_QPA_PLATFORM=xcb \
  DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus.address")" \
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus" PULSE_SERVER="unix:$work/pulse.sock" \
  SDL_AUDIODRIVER=pulseaudio "$mapwatch" --title "$title" --log /dev/stderr -- "$@" \
  >"$work/mapped" &
watch=$!
for i in $(seq 600); do
  grep -q '^mapped' "$work/mapped" && break
  kill -0 "$watch" 2>/dev/null || break
  sleep 0.05
done
grep '^mapped' "$work/mapped" || { echo "the window did not come up" >&2; exit 1; }
sleep "$after"
pid=$(sed -n 's/.* pid=\([0-9]*\) .*/\1/p' "$work/mapped")
[ -n "$smaps" ] && cat "/proc/$pid/smaps" >"$smaps"
# the wrapper's own children first (strace does not pass SIGTERM on to the program it traces)
kill $(ps -o pid= --ppid "$pid") 2>/dev/null || true
kill "$pid" 2>/dev/null || true
wait "$watch" || true
exit
}
