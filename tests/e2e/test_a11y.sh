#!/usr/bin/env bash
# Accessibility end to end: the real program under a private X server and a private D-Bus
# session with the AT-SPI bus and registry, read by test_a11y.py with pyatspi.
set -euo pipefail
: "${ZOVUDAZ_BIN:?the program}" "${ZOVUDAZ_SOURCE_DIR:?the sources}"
here=$(cd "$(dirname "$0")" && pwd)

python=/usr/bin/python3 # Debian's, which has python3-pyatspi
launcher=/usr/libexec/at-spi-bus-launcher
for need in "$python" "$launcher" /usr/libexec/at-spi2-registryd; do
    [ -x "$need" ] || { echo "FAIL: $need is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done

tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
display=$(cat "$tmp/display")
[ -n "$display" ] || { echo "FAIL: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"

mkdir -m 700 "$tmp/runtime"
mkdir "$tmp/work"
cp "$ZOVUDAZ_SOURCE_DIR/resources/chimes.wav" "$tmp/work/"
export XDG_RUNTIME_DIR="$tmp/runtime" HOME="$tmp"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

# The accessibility bus comes up first; its registry is started on demand by that bus. The
# session, the bus and the registry end with dbus-run-session.
dbus-run-session -- bash -c '
    "$1" --launch-immediately 2>"$2/bus.log" &
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true && break
        sleep 0.1
    done
    "$3" "$4/test_a11y.py" "$5" "$2/work"
    status=$?
    kill %1 2>/dev/null
    exit $status
' a11y "$launcher" "$tmp" "$python" "$here" "$ZOVUDAZ_BIN" 2> >(grep -v 'Failed to set fd limit' >&2)
