#!/usr/bin/env bash
# Accessibility end to end: the real program under a private X server and a private D-Bus
# session with the AT-SPI bus and registry, read by test_a11y.py with pyatspi.
source "$(dirname "$0")/lib.sh"
: "${ZOVUDAZ_BIN:?the program}" "${ZOVUDAZ_SOURCE_DIR:?the sources}"
here=$(cd "$(dirname "$0")" && pwd)

python=/usr/bin/python3 # Debian's, which has python3-pyatspi
launcher=/usr/libexec/at-spi-bus-launcher
for need in "$python" "$launcher" /usr/libexec/at-spi2-registryd; do
    [ -x "$need" ] || { echo "FAIL: $need is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done

tmp=$(mktemp -d)
cleanup() {
    e2e_stop_pid "$E2E_XVFB_PID"
    rm -rf "$tmp"
}
trap cleanup EXIT

E2E_TMP=$tmp
e2e_start_xvfb 1280x1024x24

mkdir -m 700 "$tmp/runtime"
e2e_prepare_workdir "$tmp/work"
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
