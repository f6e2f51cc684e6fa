#!/usr/bin/env bash
# Makes the screenshots of docs/screenshots/ from a build: the main window with a tea countdown
# under way, the three dialogs, and all four side by side; and the README's picture,
# docs/main-window.png: the main window alone at twice the size, a quarter into a one-minute tea. Runs the program under a private Xvfb
# with the openbox window manager, so that the windows wear ordinary title bars. Openbox shows
# every button whatever a window asks for, so its title layout is set to the buttons each window
# asks for: icon, minimise and close for the main window, close alone for the dialogs.
#
#   docs/screenshots/make-screenshots.sh [path/to/zovudaz]    (default: build/dev/src/app/zovudaz)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${1:-${ZOVUDAZ_BIN:-$root/build/dev/src/app/zovudaz}}
# The program starts in a working folder of its own: a path given from here is made absolute.
export ZOVUDAZ_BIN=$(realpath -- "$bin")
export ZOVUDAZ_SOURCE_DIR=$root
export E2E_SCREEN=1280x800x24
source "$root/tests/e2e/lib.sh"
e2e_require openbox import convert

e2e_init
rc="$E2E_TMP/openbox-rc.xml"
title_layout() {
    sed "s|<titleLayout>[^<]*</titleLayout>|<titleLayout>$1</titleLayout>|" \
        /etc/xdg/openbox/rc.xml >"$rc"
}
title_layout NLIC
openbox --sm-disable --config-file "$rc" >/dev/null 2>&1 &
E2E_EXTRA_PIDS+=("$!")
sleep 1
e2e_start_main_window
main=$E2E_MAIN
sleep 0.5
measure_menu_bar "$main"
# Away from the pictures, so that no highlight frame shows.
xdotool mousemove 5 5

# A window with its title bar, as the window manager draws it.
shoot() {
    local id=$1 out=$2
    xdotool mousemove 5 5
    sleep 0.6
    import -display "$DISPLAY" -frame -window "$id" "$out"
}

click_picture "$main" 5 # tea, 3 minutes
xdotool mousemove 5 5
sleep 2.5
shoot "$main" "$E2E_TMP/main.png"

title_layout LC
openbox --reconfigure
click_picture "$main" 8
custom=$(e2e_wait_window 'Temps Maxi')
shoot "$custom" "$E2E_TMP/custom.png"
xdotool windowmove "$custom" 20 560

choose_menu_item "$main" "$MENU_FICHIER_X" 0
options=$(e2e_wait_window Options)
shoot "$options" "$E2E_TMP/options.png"
xdotool windowmove "$options" 400 560

choose_menu_item "$main" "$MENU_AIDE_X" 0
about=$(e2e_wait_window 'A Propos')
shoot "$about" "$E2E_TMP/about.png"

out="$here"
cp "$E2E_TMP/main.png" "$out/main-window.png"
cp "$E2E_TMP/custom.png" "$out/custom-time.png"
cp "$E2E_TMP/options.png" "$out/options.png"
cp "$E2E_TMP/about.png" "$out/about.png"

# All four on a light desk, top-aligned, each with a soft shadow.
framed=()
for name in main custom options about; do
    convert "$E2E_TMP/$name.png" \( +clone -background black -shadow 40x4+2+3 \) +swap \
        -background none -layers merge +repage "$E2E_TMP/$name-shadow.png"
    framed+=("$E2E_TMP/$name-shadow.png")
done
convert -background none "${framed[@]}" -gravity west -splice 18x0 -gravity north +append +repage \
    -background '#dfe4ea' -gravity north -splice 0x18 -gravity southeast -splice 18x18 \
    -flatten "$out/all-windows.png"

# The README's picture: the main window alone, twice the size, its tea set to one minute so that
# the gauge shows a quarter after 14 seconds.
e2e_stop_pid "$E2E_APP_PID"
E2E_APP_PID=""
big="$E2E_TMP/big"
e2e_prepare_workdir "$big"
e2e_write_settings "$big" 11 6 3 10 1 10 40 2
e2e_start_app "$big" QT_SCALE_FACTOR=2
main=$(e2e_wait_window "$MAIN")
sleep 0.5
read -r _ _ _ height < <(e2e_window_geometry "$main")
menu=$((height / 2 - 160))
e2e_click "$main" $((2 * (170 + 16))) $((2 * (menu + 9 + 16)))
xdotool mousemove 5 5
sleep 14.3
import -display "$DISPLAY" -window "$main" "$root/docs/main-window.png"
e2e_log "written: $(cd "$out" && ls ./*.png | tr '\n' ' ') and docs/main-window.png"
