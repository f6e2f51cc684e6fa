#!/usr/bin/env bash
# Installs, through apt-get, whatever the build and the tests need and the machine lacks.
# Usage: scripts/install-deps.sh [run|test]   (default: test, which is a superset of run)
#
# The lists hold the names of real packages, the same on Debian 12, Debian 13 and Ubuntu 24.04,
# never a virtual name that another package provides: a package counts as present when dpkg has
# it installed under that very name, so a machine that has everything runs no apt-get at all.
# A few files are packaged on their own by some releases only (split_pkgs): such a name is
# installed where apt knows it, and is no concern where it does not.
# apt-get waits for the dpkg lock that another apt holds (a software centre, unattended
# upgrades) rather than failing.
set -euo pipefail

what=${1:-test}

run_pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins
  libgl-dev libxkbcommon-dev libsdl2-dev libpulse-dev libxcb1-dev libwayland-dev
  libfontconfig-dev fonts-dejavu-core
  libsndfile1-dev  # the chime's samples are decoded by libsndfile
  # Wayland: the xdg-activation protocol's XML, its scanner, Qt's native interface (among its
  # private headers) and Qt's Wayland plugin
  wayland-protocols libwayland-bin qt6-base-private-dev qt6-wayland
)
test_pkgs=(
  "${run_pkgs[@]}"
  clang libclang-rt-dev clang-format libgtest-dev libgmock-dev googletest
  xvfb xauth xdotool x11-utils x11-xkb-utils imagemagick  # x11-xkb-utils: setxkbmap, xkbcomp
  locales sox pulseaudio pulseaudio-utils dbus dbus-x11 at-spi2-core python3-pyatspi
  desktop-file-utils appstream dpkg-dev file fakeroot lintian man-db groff-base
  openbox  # the window manager of docs/screenshots/make-screenshots.sh
  metacity zenity python3-dbus python3-gi python3-xlib  # the activation tests
  sway foot wtype  # the Wayland tests: a headless compositor, another window, typed keys
  mutter  # the title bar's test: GNOME's compositor, which leaves title bars to the programs
  # GNOME Shell, nested in the Xvfb, showing the finish's notification; its notification service
  # runs on gjs, which Debian 12's gnome-shell does not depend on
  gnome-shell gjs
  fluxbox adwaita-qt6  # the dialogs' centring under fluxbox; the theme test's Adwaita styles
  fonts-cantarell fonts-noto-core  # the texts' fit under GNOME's and KDE's fonts
)

# Packaged apart by some releases only (the others ship the file in a package listed above):
# Debian 13's SVG image plug-in, in libqt6svg6 on Debian 12.
split_run_pkgs=(qt6-svg-plugins)
split_test_pkgs=("${split_run_pkgs[@]}")

case "$what" in
  run) pkgs=("${run_pkgs[@]}") split=("${split_run_pkgs[@]}") ;;
  test) pkgs=("${test_pkgs[@]}") split=("${split_test_pkgs[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

# How long apt-get waits for the dpkg lock, in seconds.
lock_timeout=${ZOVUDAZ_APT_LOCK_TIMEOUT:-600}

# dpkg-query prints one status per installed architecture ("installed" for each), and nothing,
# with a failure, for a name it does not know.
installed() {
  dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null | grep -qx installed
}

# apt-cache knows a real package of that name (a virtual or unknown name fails). Without
# package lists (a fresh minimal system) it knows none, so the split names it does not know
# are asked again after the update.
shipped() {
  apt-cache show --no-all-versions "$1" >/dev/null 2>&1
}

missing=()
for p in "${pkgs[@]}"; do
  installed "$p" || missing+=("$p")
done
unsure=()
for p in "${split[@]}"; do
  if ! installed "$p"; then
    if shipped "$p"; then missing+=("$p"); else unsure+=("$p"); fi
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
how="apt-get"
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
  how="apt-get, through sudo"
fi
echo "install-deps: installing ${#missing[@]} missing package(s) with $how: ${missing[*]}"
# sudo resets the environment, so the front end is set on the command itself. Messages in
# English, so that a held lock is recognised below.
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
  apt-get -o "DPkg::Lock::Timeout=$lock_timeout")

# apt-get install waits for the dpkg lock itself; apt-get update does not wait for the lock of
# the package lists (apt 2.6 fails at once), so it is tried again while another apt holds it.
pause=${ZOVUDAZ_APT_LOCK_PAUSE:-2}
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
deadline=$((SECONDS + lock_timeout))
until "${apt[@]}" update -q 2>"$errors"; do
  status=$?
  cat "$errors" >&2
  if ! grep -q 'Could not get lock' "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
    exit "$status"
  fi
  echo "install-deps: another apt holds the package lists; waiting for it" >&2
  sleep "$pause"
done
cat "$errors" >&2
for p in "${unsure[@]}"; do
  if shipped "$p"; then
    missing+=("$p")
    echo "install-deps: and $p, which this release packages on its own"
  fi
done
"${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
