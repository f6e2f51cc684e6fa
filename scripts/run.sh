#!/usr/bin/env bash
# Builds the release preset and starts Zovudaz.
# The program reads ./chimes.wav and ./Zovudaz.ini from its current directory, so it is started
# in the per-user folder $XDG_DATA_HOME/zovudaz (by default ~/.local/share/zovudaz), where the
# chime and the built-in times are put on first use; a chime or settings file already there is kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release

data="${XDG_DATA_HOME:-$HOME/.local/share}/zovudaz"
mkdir -p "$data"
# As the desktop launcher does: the chime, and the built-in times, unless the user has their own.
if [ ! -e "$data/chimes.wav" ] && [ ! -L "$data/chimes.wav" ]; then
  cp "$root/resources/chimes.wav" "$data/chimes.wav"
fi
if [ ! -e "$data/Zovudaz.ini" ] && [ ! -L "$data/Zovudaz.ini" ]; then
  cp "$root/build/release/packaging/Zovudaz.ini" "$data/Zovudaz.ini"
fi
cd "$data"
exec "$root/build/release/src/app/zovudaz"
