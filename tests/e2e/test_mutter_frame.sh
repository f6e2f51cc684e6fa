#!/usr/bin/env bash
# On GNOME's compositor (mutter, nested in the Xvfb, as a Wayland compositor; it draws no
# decorations for Wayland programs, so the program draws its own title bar there): the main
# window's frame is the program's own, a double-click on its title bar and mutter's maximise keys
# change neither its size nor its place, a drag of the bar moves it by the drag, and the close
# button ends the program with status 0; the minimise button takes the window off the output
# while the program runs on. A picture of the title bar is left for a human to look at in
# $ZOVUDAZ_BUILD_DIR/tests/test_mutter_frame/.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/mutter.sh"

e2e_init
command -v mutter >/dev/null || e2e_skip "no mutter here (scripts/install-deps.sh test installs it)"

# The main window's client size (its menu bar included), from the same program on X11 with no
# window manager, where the window is its client area.
x11_run="$E2E_TMP/x11"
e2e_prepare_workdir "$x11_run"
e2e_write_settings "$x11_run" 11 6 3 10 3 10 40 2
e2e_start_app "$x11_run"
read -r _ _ client_w client_h < <(e2e_window_geometry "$(e2e_wait_window "$MAIN")")
e2e_stop_pid "$E2E_APP_PID"
E2E_APP_PID=""
e2e_log "the main window's client area on X11: $client_w x $client_h"

# The program's frame: a title bar 30 pixels high above the client area, a border of 1 pixel on
# the left, the right and the bottom. Places in the bar are taken from the frame's top-left
# corner: an empty stretch of the bar between the icon and the centred title, the buttons at its
# right end (24 pixels wide, 4 apart, the close button 6 pixels from the end: their middles 18
# and 46 pixels from it), the menu "Fichier" under the bar.
bar_h=30
border=1
frame_w=$((client_w + 2 * border))
frame_h=$((bar_h + client_h + border))
bar_empty_x=80
bar_mid_y=$((bar_h / 2))
close_from_right=18
minimise_from_right=46
fichier_x=$((border + MENU_FICHIER_X))
fichier_y=$((bar_h + 10))
# The drag: far enough for any drag threshold, and leaving the window well inside the output,
# away from the edges that mutter's moves stick to.
drag_dx=150
drag_dy=100

shots=${E2E_SHOTS:-$ZOVUDAZ_BUILD_DIR/tests/$E2E_NAME}
mkdir -p "$shots"

mutter_start
mutter_start_main_window
read -r x y w h <<<"$MAIN_BOX"
e2e_log "the main window's frame on $MUTTER_VERSION: $w x $h at $x, $y"
convert "$E2E_TMP/mutter-now.miff" -crop "${w}x$((bar_h + border))+$x+$y" +repage "$shots/titlebar.png"
convert "$E2E_TMP/mutter-now.miff" -crop "${w}x$h+$x+$y" +repage "$shots/window.png"
e2e_log "the title bar's picture: $shots/titlebar.png"
# (a) The frame is the program's own title bar and border. (Qt's own decoration, drawn where
# the program draws none, is 3 pixels wide at each side and 3 at the bottom.)
check "the frame is $frame_w x $frame_h, the program's title bar and border (it is $w x $h)" \
    test "$w x $h" = "$frame_w x $frame_h"

# A proof that the program and mutter have handled the actions before it: the menu "Fichier"
# opened with a click (the output changes), closed with Escape, then the output is what it was
# before (the reference picture): the window unchanged. The reference is the window after one
# such round trip, in case the window's look changes once a menu has closed (Qt's decoration on
# mutter draws the window inactive then).
reference="$E2E_TMP/reference.miff"
menu_open_close() {
    local said
    mutter_click $((x + fichier_x)) $((y + fichier_y))
    said=$(e2e_wait_until 10 mutter_changed_since "$E2E_TMP/before-menu.miff") ||
        { echo "the menu did not open: $said"; return 1; }
    mutter_key Escape
    mutter_park
}
menu_round_trip() {
    local what=$1 said
    cp "$E2E_TMP/mutter-now.miff" "$E2E_TMP/before-menu.miff"
    said=$(menu_open_close) || { fail "$what: $said"; return; }
    if said=$(e2e_wait_until 10 mutter_shows "$reference"); then
        echo "ok: $what"
    else
        fail "$what: $said; the window is at \"$(mutter_settled_box)\", it was at \"$MAIN_BOX\""
        convert "$E2E_TMP/mutter-now.miff" "$E2E_TMP/after-${what// /-}.png"
    fi
}
cp "$E2E_TMP/mutter-now.miff" "$E2E_TMP/before-menu.miff"
said=$(menu_open_close) || e2e_fail "$said"
e2e_wait_for "the menu closes, the window as it was" 10 mutter_box_is "$MAIN_BOX"
cp "$E2E_TMP/mutter-now.miff" "$reference"

# (b) A double-click on the title bar, then mutter's maximise keys: Super+Up ("maximize") and
# Alt+F10 ("toggle-maximized"), each followed by the menu's round trip.
mutter_double_click $((x + bar_empty_x)) $((y + bar_mid_y))
mutter_park
menu_round_trip "a double-click on the title bar leaves the window as it was"
mutter_key super+Up
menu_round_trip "Super+Up leaves the window as it was"
mutter_key alt+F10
menu_round_trip "Alt+F10 leaves the window as it was"

# (c) A drag of the title bar moves the window by the drag; its size stays.
mutter_drag $((x + bar_empty_x)) $((y + bar_mid_y)) "$drag_dx" "$drag_dy" "$MAIN_BOX"
mutter_park
moved="$((x + drag_dx)) $((y + drag_dy)) $w $h"
check "a drag of ($drag_dx, $drag_dy) on the title bar moves the window to \"$moved\"" \
    e2e_wait_until 10 mutter_box_is "$moved"
read -r x y w h < <(mutter_settled_box)

# (d) The close button, at the right end of the bar, ends the program with status 0.
mutter_click $((x + w - close_from_right)) $((y + bar_mid_y))
mutter_park
if said=$(e2e_wait_until 20 e2e_ended "$E2E_APP_PID"); then
    e2e_wait_app_exit 5
    check "the close button ends the program with status 0 (status $E2E_APP_STATUS)" test "$E2E_APP_STATUS" = 0
    check "the window has left the output" e2e_wait_until 10 mutter_box_is ""
else
    fail "the close button did not end the program: $said"
    e2e_stop_pid "$E2E_APP_PID"
    E2E_APP_PID=""
fi

# (e) Started again, the minimise button takes the window off the output; the program runs on.
mutter_start_main_window
read -r x y w h <<<"$MAIN_BOX"
mutter_click $((x + w - minimise_from_right)) $((y + bar_mid_y))
mutter_park
check "the minimise button takes the window off the output" e2e_wait_until 10 mutter_box_is ""
check "the program runs on, minimised" e2e_app_running

e2e_checks_done "the main window's frame on $MUTTER_VERSION: $w x $h, maximise refused, moved, closed, minimised"
