#!/usr/bin/env bash
# Runs a command with a private session bus and a second private bus that stands in for the
# system bus (DBUS_SYSTEM_BUS_ADDRESS), so that tests of the desktop services never reach the
# machine's own buses. Both buses end with the command; the command's status is passed on.
# Neither bus starts the machine's services on demand (the desktop portal, GNOME Shell's
# notifications): a service a test does not stand in for is absent, as on a bare machine.
# Usage: with-private-buses.sh COMMAND [ARGUMENTS...]
set -euo pipefail

config=$(dirname "$(readlink -f "$0")")/private-bus.conf
if [ "${1:-}" != "--inside" ]; then
  exec dbus-run-session --config-file="$config" -- bash "$0" --inside "$@"
fi
shift

work=$(mktemp -d)
trap 'kill "$system_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
# A bus of the session kind serves as the system bus: anyone may own a name on it.
dbus-daemon --config-file="$config" --nofork --nopidfile --address="unix:path=$work/system_bus_socket" \
  --print-address=3 3>"$work/address" &
system_pid=$!
for _ in $(seq 1 200); do
  [ -s "$work/address" ] && break
  sleep 0.01
done
if [ ! -s "$work/address" ]; then
  echo "with-private-buses: the second bus did not start" >&2
  exit 1
fi
DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$work/address")
export DBUS_SYSTEM_BUS_ADDRESS
"$@"
