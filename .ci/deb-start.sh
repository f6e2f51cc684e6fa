#!/usr/bin/env bash
# Inside a clean root that has the package installed (see .ci/run): the program's first start
# from the launcher, under Xvfb, with a PulseAudio null sink as the sound output. Passes when
# the main window maps and no message box comes with it.
# Usage: deb-start.sh   (as root, in the root, without network)
set -euo pipefail

tmp=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for log in "$tmp"/*.log; do
        echo "--- $(basename "$log")" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}

Xvfb :7 -nolisten tcp -screen 0 1280x1024x24 >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=:7
for _ in $(seq 100); do
    [ -S /tmp/.X11-unix/X7 ] && break
    sleep 0.1
done
[ -S /tmp/.X11-unix/X7 ] || fail "Xvfb did not start"

# A new user's session: a home of their own, the sound server's socket in the runtime folder.
home=$tmp/home runtime=$tmp/runtime
mkdir -p "$home" "$runtime"
chmod 700 "$runtime"
socket=$runtime/pulse/native
mkdir -p "$runtime/pulse"
HOME=$home XDG_RUNTIME_DIR=$runtime pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --log-target=stderr -L module-null-sink \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" >"$tmp/pulseaudio.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -S "$socket" ] && break
    sleep 0.1
done
[ -S "$socket" ] || fail "PulseAudio did not start"

(cd / && exec env HOME="$home" XDG_RUNTIME_DIR="$runtime" zovudaz-launcher >"$tmp/zovudaz.log" 2>&1) &
pids+=($!)
launcher=$!

# The main window's title holds the version ("Zovudaz 1.1 ;-)"); the failure box's is "Zovudaz".
wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zovudaz [0-9]' 2>/dev/null | head -n 1) || true
if [ -z "$wid" ]; then
    boxes=$(for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do xdotool getwindowname "$w"; done | tr '\n' '|')
    fail "the main window did not map within 30 s (windows: ${boxes:-none})"
fi
name=$(xdotool getwindowname "$wid")
pid=$(xdotool getwindowpid "$wid")
[ "$(readlink "/proc/$pid/exe")" = /usr/bin/zovudaz ] || fail "the window \"$name\" is not /usr/bin/zovudaz's"
# A failure box would be a second visible window of the program. The pause proves that none
# comes: there is no event to wait for.
sleep 1
windows=$(xdotool search --onlyvisible --pid "$pid" --name . | wc -l)
[ "$windows" -eq 1 ] || fail "$windows windows, not only the main one: $(
    for w in $(xdotool search --onlyvisible --pid "$pid" --name .); do xdotool getwindowname "$w"; done | tr '\n' '|')"
kill -0 "$launcher" 2>/dev/null || fail "the program ended"
echo "ok: the main window \"$name\" maps, from zovudaz-launcher, with no message box"
