#!/usr/bin/env bash
# Makes the screenshots of docs/screenshots/ from a build: the main window with a tea countdown
# under way, the three dialogs, and all four side by side. Runs the program under a private Xvfb
# with the openbox window manager, so that the windows wear ordinary title bars. Openbox shows
# every button whatever a window asks for, so its title layout is set to the buttons each window
# asks for: icon, minimise and close for the main window, close alone for the dialogs.
#
#   docs/screenshots/make-screenshots.sh [path/to/zovudaz]    (default: build/dev/src/app/zovudaz)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
export ZOVUDAZ_BIN=${1:-${ZOVUDAZ_BIN:-$root/build/dev/src/app/zovudaz}}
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
e2e_log "written: $(cd "$out" && ls ./*.png | tr '\n' ' ')"
