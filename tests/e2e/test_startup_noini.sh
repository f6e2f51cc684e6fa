#!/usr/bin/env bash
# Started in a folder with the chime but no Zovudaz.ini: the failure box says the file cannot be
# opened while the main window is not yet on the screen; once it is confirmed the main window
# comes up, centred, with the built-in presets; "Quitter" ends the program with status 0 and
# writes nothing.
source "$(dirname "$0")/lib.sh"

e2e_init
e2e_start_a11y
run="$E2E_TMP/run"
e2e_prepare_workdir "$run"

e2e_start_app "$run"
box=$(e2e_wait_window Zovudaz 30)
e2e_wait_for "the box says the file cannot be opened" 10 \
    names_include Zovudaz "Impossible d'ouvrir le fichier Zovudaz.ini."
# The box waits for its answer: the main window stays off the screen as long as it is up (a
# pause would show no more).
[ -z "$(e2e_find_windows "$MAIN")" ] || e2e_fail "the main window came up before the box was confirmed"
[ "$(e2e_find_windows Zovudaz | wc -l)" -eq 1 ] || e2e_fail "more than one box"

e2e_key "$box" Return
main=$(e2e_wait_window "$MAIN" 20)
[ -z "$(e2e_find_windows Zovudaz)" ] || e2e_fail "the box is still there"

# Centred on the 1024 x 768 screen (no window manager: no frame).
read -r x y w h < <(e2e_window_geometry "$main")
[ "$w" -eq 332 ] || e2e_fail "the window is $w pixels wide"
[ $((h - 160)) -gt 0 ] || e2e_fail "no room for the menu bar: $h pixels high"
[ "$x" -eq $(((1024 - w) / 2)) ] && [ "$y" -eq $(((768 - h) / 2)) ] ||
    e2e_fail "the window is at $x,$y, not centred"

# The built-in presets are in force: the tea picture says 3 minutes.
MENU_BAR_HEIGHT=$((h - 160))
hover_picture "$main" 5
"${A11Y[@]}" wait-name "$MAIN" 'Thé: 3 minutes' 10 || e2e_fail "the tea picture does not say 3 minutes"

# "Fichier" opened with the mouse, "Quitter" (its last item) chosen with the keyboard, so the
# menu holds the focus while the windows are destroyed.
e2e_click "$main" "$MENU_FICHIER_X" $((MENU_BAR_HEIGHT / 2))
e2e_wait_for "the menu opens" 20 menu_open
xdotool key Up Return
e2e_wait_app_exit 20
[ "$E2E_APP_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_APP_STATUS"
[ ! -e "$run/Zovudaz.ini" ] || e2e_fail "the settings file was written at exit"
e2e_pass "box before the window, window centred with built-in presets, Quitter, status 0"
