#!/usr/bin/env bash
# scripts/install-deps.sh against this machine's dpkg and stand-ins for apt-get and sudo that
# record their calls: with everything installed it calls neither (so a second ./scripts/run.sh
# runs no apt-get); with one package missing it installs exactly that one, waiting for the dpkg
# lock and for another apt's hold on the package lists; every name it checks is a real package.
# No X server is needed.
source "$(dirname "$0")/lib.sh"

script=$ZOVUDAZ_SOURCE_DIR/scripts/install-deps.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
calls=$tmp/calls
fake=$tmp/bin
mkdir -p "$fake"

# The stand-ins. sudo records itself and runs the rest; apt-get records its arguments and the
# front end it was given. FAKE_LOCKED_UPDATES updates fail as another apt's held lock does;
# FAKE_UPDATE_FAILS makes every update fail otherwise.
cat >"$fake/sudo" <<'STUB'
#!/bin/sh
echo "sudo" >>"$FAKE_CALLS"
exec "$@"
STUB
cat >"$fake/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $* [DEBIAN_FRONTEND=${DEBIAN_FRONTEND-}]" >>"$FAKE_CALLS"
for a in "$@"; do
    [ "$a" = update ] || continue
    if [ "$(grep -c ' update ' "$FAKE_CALLS")" -le "${FAKE_LOCKED_UPDATES:-0}" ]; then
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
        exit 100
    fi
    if [ -n "${FAKE_UPDATE_FAILS:-}" ]; then
        echo "E: Failed to fetch http://deb.example/dists/stable/InRelease" >&2
        exit 100
    fi
done
exit 0
STUB
# dpkg-query as dpkg answers: every name installed, but those in FAKE_MISSING, which have the
# state FAKE_STATE ("unknown": dpkg has never heard of it), or twice "installed" for
# FAKE_TWO_ARCHS.
mkdir -p "$tmp/dpkg"
cat >"$tmp/dpkg/dpkg-query" <<'STUB'
#!/bin/sh
for name; do :; done
echo "$name" >>"$FAKE_QUERIED"
if [ -n "${FAKE_MISSING-}" ] && case " $FAKE_MISSING " in *" $name "*) true ;; *) false ;; esac; then
    [ "$FAKE_STATE" = unknown ] && { echo "dpkg-query: no packages found matching $name" >&2; exit 1; }
    printf '%s\n' "$FAKE_STATE"
elif [ "$name" = "${FAKE_TWO_ARCHS-}" ]; then
    printf 'installed\ninstalled\n'
else
    printf 'installed\n'
fi
STUB
# apt-cache as a release's package lists answer: it knows the names in FAKE_SHIPPED, and those
# in FAKE_SHIPPED_AFTER_UPDATE once an update has run (before, there are no lists).
cat >"$tmp/dpkg/apt-cache" <<'STUB'
#!/bin/sh
for name; do :; done
echo "$name" >>"$FAKE_CACHE_QUERIED"
case " ${FAKE_SHIPPED-} " in *" $name "*) exit 0 ;; esac
case " ${FAKE_SHIPPED_AFTER_UPDATE-} " in
    *" $name "*) grep -q ' update ' "$FAKE_CALLS" && exit 0 ;;
esac
echo "E: No packages found" >&2
exit 100
STUB
# id as for a user who is not root.
mkdir -p "$tmp/user"
printf '#!/bin/sh\n[ "$1" = -u ] && echo 1000 || exec /usr/bin/id "$@"\n' >"$tmp/user/id"
chmod +x "$fake"/* "$tmp"/dpkg/* "$tmp"/user/*
export FAKE_CALLS=$calls FAKE_QUERIED=$tmp/queried FAKE_CACHE_QUERIED=$tmp/cache-queried
export ZOVUDAZ_APT_LOCK_PAUSE=0

# run <extra PATH folders> <install-deps argument>: output in $tmp/out, status in $status.
run() {
    : >"$calls"
    : >"$FAKE_QUERIED"
    : >"$FAKE_CACHE_QUERIED"
    status=0
    PATH="$1:$fake:$PATH" bash "$script" "$2" >"$tmp/out" 2>&1 || status=$?
}
calls_are() { # the recorded calls, one per line, are exactly these
    diff <(printf '%s\n' "$@") "$calls"
}
lock=DPkg::Lock::Timeout=600

# ---------------------------------------------------------------- this machine, all in place
# (scripts/test.sh runs "install-deps.sh test" first, so everything is installed here.)
for what in run test; do
    for who in root user; do
        extra=$tmp/none
        [ "$who" = user ] && extra=$tmp/user
        run "$extra" "$what"
        check "install-deps $what as $who, all installed: status 0" test "$status" -eq 0
        check "install-deps $what as $who, all installed: no apt-get, no sudo" test ! -s "$calls"
        check "install-deps $what as $who, all installed: says nothing" test ! -s "$tmp/out"
    done
done

# ---------------------------------------------------------------- one package missing
# state (as dpkg-query shows it) | who | expected calls
cases=(
    "unknown|root|"
    "not-installed|root|"
    "config-files|root|"
    "half-installed|root|"
    "unknown|user|sudo"
)
for case in "${cases[@]}"; do
    IFS='|' read -r state who prefix <<<"$case"
    extra=$tmp/dpkg
    [ "$who" = user ] && extra=$tmp/dpkg:$tmp/user
    FAKE_MISSING=qt6-svg-dev FAKE_STATE=$state run "$extra" run
    expected=()
    [ -z "$prefix" ] || expected+=("$prefix")
    expected+=("apt-get -o $lock update -q [DEBIAN_FRONTEND=noninteractive]")
    [ -z "$prefix" ] || expected+=("$prefix")
    expected+=("apt-get -o $lock install -y -q --no-install-recommends qt6-svg-dev [DEBIAN_FRONTEND=noninteractive]")
    check "qt6-svg-dev $state, as $who: status 0" test "$status" -eq 0
    check "qt6-svg-dev $state, as $who: one update and one install of it alone, both waiting for the lock" \
        calls_are "${expected[@]}"
    check "qt6-svg-dev $state, as $who: it says what it installs" \
        grep -q "installing 1 missing package(s) with apt-get.*: qt6-svg-dev$" "$tmp/out"
done

FAKE_TWO_ARCHS=libgl-dev run "$tmp/dpkg" run
check "a package installed for two architectures counts as installed" test ! -s "$calls"

# ---------------------------------------------------------------- a package one release ships
# qt6-svg-plugins: Debian 13 packages the SVG image plug-in on its own, Debian 12 has it in
# libqt6svg6. Where apt knows the name it is installed; where it does not, nothing is run.
split=qt6-svg-plugins
FAKE_MISSING=$split FAKE_STATE=unknown FAKE_SHIPPED=$split run "$tmp/dpkg" run
check "$split missing, shipped by this release: it alone is installed" calls_are \
    "apt-get -o $lock update -q [DEBIAN_FRONTEND=noninteractive]" \
    "apt-get -o $lock install -y -q --no-install-recommends $split [DEBIAN_FRONTEND=noninteractive]"
FAKE_MISSING=$split FAKE_STATE=unknown run "$tmp/dpkg" run
check "$split missing, not a package of this release: status 0" test "$status" -eq 0
check "$split missing, not a package of this release: no apt-get, says nothing" \
    test ! -s "$calls" -a ! -s "$tmp/out"
check "$split missing, not a package of this release: apt-cache was asked" grep -qx "$split" "$FAKE_CACHE_QUERIED"
# A fresh system has no package lists: what else is missing brings the update, after which
# apt knows the name.
FAKE_MISSING="sox $split" FAKE_STATE=unknown FAKE_SHIPPED_AFTER_UPDATE=$split run "$tmp/dpkg" test
check "no lists yet: status 0" test "$status" -eq 0
check "no lists yet: the split package is installed with the rest, after the update" calls_are \
    "apt-get -o $lock update -q [DEBIAN_FRONTEND=noninteractive]" \
    "apt-get -o $lock install -y -q --no-install-recommends sox $split [DEBIAN_FRONTEND=noninteractive]"
FAKE_MISSING="sox $split" FAKE_STATE=unknown run "$tmp/dpkg" test
check "no lists yet, not shipped either: the rest alone is installed" calls_are \
    "apt-get -o $lock update -q [DEBIAN_FRONTEND=noninteractive]" \
    "apt-get -o $lock install -y -q --no-install-recommends sox [DEBIAN_FRONTEND=noninteractive]"

# ---------------------------------------------------------------- another apt holds the lists
FAKE_MISSING=sox FAKE_STATE=unknown FAKE_LOCKED_UPDATES=2 run "$tmp/dpkg" test
check "lists held twice: status 0" test "$status" -eq 0
check "lists held twice: update tried three times, then the install" calls_are \
    "apt-get -o $lock update -q [DEBIAN_FRONTEND=noninteractive]" \
    "apt-get -o $lock update -q [DEBIAN_FRONTEND=noninteractive]" \
    "apt-get -o $lock update -q [DEBIAN_FRONTEND=noninteractive]" \
    "apt-get -o $lock install -y -q --no-install-recommends sox [DEBIAN_FRONTEND=noninteractive]"
check "lists held: it says it waits" grep -q "waiting for it" "$tmp/out"

FAKE_MISSING=sox FAKE_STATE=unknown FAKE_LOCKED_UPDATES=99 ZOVUDAZ_APT_LOCK_TIMEOUT=0 run "$tmp/dpkg" test
check "lists held past the timeout: apt-get's status" test "$status" -eq 100
check "lists held past the timeout: no install" calls_are \
    "apt-get -o DPkg::Lock::Timeout=0 update -q [DEBIAN_FRONTEND=noninteractive]"

FAKE_MISSING=sox FAKE_STATE=unknown FAKE_UPDATE_FAILS=1 run "$tmp/dpkg" test
check "update failing otherwise: apt-get's status at once" test "$status" -eq 100
check "update failing otherwise: not tried again, no install" calls_are \
    "apt-get -o $lock update -q [DEBIAN_FRONTEND=noninteractive]"
check "update failing otherwise: apt-get's message is shown" grep -q "Failed to fetch" "$tmp/out"

# ---------------------------------------------------------------- the names are real packages
# Every name the script checks is a package apt can install here, not a virtual name that
# another package provides (which dpkg never reports installed). The names it asks apt-cache
# about, when dpkg has none of them, are those some releases only ship: they are left out.
run "$tmp/dpkg" test
mapfile -t all <"$FAKE_QUERIED"
FAKE_MISSING="${all[*]}" FAKE_STATE=unknown run "$tmp/dpkg" test
mapfile -t split_names <"$FAKE_CACHE_QUERIED"
check "the split names are asked of apt (${split_names[*]})" test "${#split_names[@]}" -ge 1
names=()
for name in "${all[@]}"; do
    printf '%s\n' "${split_names[@]}" | grep -qx "$name" || names+=("$name")
done
check "the test list is checked (${#names[@]} names)" test "${#names[@]}" -ge 30
# One apt-cache call: a section "<name>:" per name it knows, with "Candidate: (none)" for a
# virtual name.
candidates=$(apt-cache policy dpkg "${names[@]}" 2>/dev/null |
    awk '/^[^ ]/ {name = substr($1, 1, length($1) - 1)} $1 == "Candidate:" {print name, $2}')
candidate() { awk -v n="$1" '$1 == n {print $2}' <<<"$candidates"; }
if [ -z "$(candidate dpkg)" ] || [ "$(candidate dpkg)" = "(none)" ]; then
    echo "note: apt has no package lists here; the names were not checked against them"
else
    virtual=()
    for name in "${names[@]}"; do
        c=$(candidate "$name")
        [ -n "$c" ] && [ "$c" != "(none)" ] || virtual+=("$name")
    done
    check "every name is a real package of this distribution" test -z "${virtual[*]}"
    [ ${#virtual[@]} -eq 0 ] || echo "not real packages here: ${virtual[*]}" >&2
fi

e2e_checks_done "install-deps checks passed"
