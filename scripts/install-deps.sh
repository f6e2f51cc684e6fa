#!/usr/bin/env bash
# Installs, through apt-get, whatever the build and the tests need and the machine lacks.
# Usage: scripts/install-deps.sh [run|test]   (default: test, which is a superset of run)
set -euo pipefail

what=${1:-test}

run_pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev qt6-qpa-plugins
  libgl-dev libxkbcommon-dev libsdl2-dev libxcb1-dev
  fonts-dejavu-core
)
test_pkgs=(
  "${run_pkgs[@]}"
  clang clang-format libgtest-dev libgmock-dev googletest
  xvfb xauth xdotool x11-utils imagemagick
  locales sox pulseaudio pulseaudio-utils dbus dbus-x11 at-spi2-core python3-pyatspi
  desktop-file-utils appstream dpkg-dev file fakeroot
  openbox  # the window manager of docs/screenshots/make-screenshots.sh
  metacity zenity python3-dbus python3-gi python3-xlib  # the activation tests
)

case "$what" in
  run) pkgs=("${run_pkgs[@]}") ;;
  test) pkgs=("${test_pkgs[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
