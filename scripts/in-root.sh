#!/usr/bin/env bash
# Runs a command as root inside an unpacked Debian root, in private mount and PID namespaces:
# /proc, /sys, /dev (the machine's devices), and a fresh /tmp, /run and /dev/shm. Whatever the
# command leaves running ends with it. The environment is emptied but for HOME, PATH, LANG and
# what --env names.
# Usage: scripts/in-root.sh [--no-net] [--bind DIR:PATH]... [--env NAME=VALUE]... ROOT [CMD...]
#   --no-net  a private network namespace with only its own loopback, so that the X servers,
#             buses and sound servers of the tests cannot meet the machine's (the abstract
#             sockets of X and D-Bus belong to the network namespace)
#   --bind    the machine's DIR at PATH inside the root
# CMD defaults to bash. Needs root and util-linux's unshare.
set -euo pipefail

net=yes
binds=()
envs=()
while [ $# -gt 0 ]; do
    case "$1" in
    --no-net) net=no ;;
    --bind) binds+=("$2"); shift ;;
    --env) envs+=("$2"); shift ;;
    --) shift; break ;;
    -*) echo "in-root.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
    shift
done
[ $# -ge 1 ] || { echo "usage: $0 [--no-net] [--bind DIR:PATH]... [--env NAME=VALUE]... ROOT [CMD...]" >&2; exit 2; }
root=$(realpath "$1")
shift
[ $# -gt 0 ] || set -- bash
[ -x "$root/usr/bin/env" ] || { echo "in-root.sh: $root is not an unpacked root" >&2; exit 2; }

unshare_args=(--mount --pid --fork --mount-proc="$root/proc")
[ "$net" = yes ] || unshare_args+=(--net)

# The part run inside the namespaces, before chroot: $1 the root, $2 yes/no network, then the
# number of binds, the binds, the number of variables, the variables, and the command.
exec unshare "${unshare_args[@]}" bash -euc '
root=$1 net=$2
shift 2
if [ "$net" = no ]; then
    ip link set lo up
fi
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mount -t sysfs sysfs "$root/sys" 2>/dev/null || mount --rbind /sys "$root/sys"
for d in tmp run dev/shm; do
    mkdir -p "$root/$d"
    mount -t tmpfs -o mode=1777 tmpfs "$root/$d"
done
chmod 755 "$root/run"
n=$1
shift
while [ "$n" -gt 0 ]; do
    from=${1%%:*} to=${1#*:}
    mkdir -p "$root/$to"
    mount --bind "$from" "$root/$to"
    shift
    n=$((n - 1))
done
n=$1
shift
vars=()
while [ "$n" -gt 0 ]; do
    vars+=("$1")
    shift
    n=$((n - 1))
done
if [ "$net" = yes ]; then
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
fi
exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "${vars[@]}" "$@"
' in-root "$root" "$net" "${#binds[@]}" "${binds[@]}" "${#envs[@]}" "${envs[@]}" "$@"
