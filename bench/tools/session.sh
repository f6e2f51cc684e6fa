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

source "$root/bench/tools/session-lib.sh"
work=$(mktemp -d /tmp/zovudaz-session.XXXXXX)
cleanup() {
  session_stop
  rm -rf "$work"
}
trap cleanup EXIT
session_prepare "$work" "$wav"
session_start_xvfb S
session_start_bus
session_start_pulse

session_env "$XDISPLAY_S" SDL_AUDIODRIVER=pulseaudio \
  "$mapwatch" --title "$title" --log /dev/stderr -- "$@" >"$work/mapped" &
watch=$!
session_wait_mapped "$work/mapped" "$watch" || true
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
