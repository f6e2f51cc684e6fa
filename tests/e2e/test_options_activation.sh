#!/usr/bin/env bash
# When the Options dialog refills its fields, under a real X server: coming back to it from the
# main window throws the typing away; "Options" chosen again while it is open, and closing the
# failure box that its own "Sauvegarder" caused, keep it.
source "$(dirname "$0")/lib.sh"

e2e_init
e2e_start_a11y
run="$E2E_TMP/run"
e2e_prepare_workdir "$run"
e2e_write_settings "$run" 11 6 3 10 3 10 40 2
cp "$run/Zovudaz.ini" "$E2E_TMP/old.ini"
e2e_start_app "$run"
main=$(e2e_wait_window "$MAIN")
measure_menu_bar "$main"

choose_menu_item "$main" "$MENU_FICHIER_X" 0
options=$(e2e_wait_window Options)
xdotool windowmove --sync "$options" 600 480 # beside the main window, so both can be clicked
e2e_key "$options" ctrl+a
xdotool type --delay 50 99
e2e_wait_for "typing reaches the first field" 10 fields_include Options 'Oeuf dur=99'

# To the main window (on the clock) and back (on the dialog's bare surface): refilled.
# Once the main window is the active one, leaving the dialog has been handled.
e2e_click "$main" 300 $((MENU_BAR_HEIGHT + 120))
e2e_wait_for "the main window becomes the active one" 10 window_active "$MAIN"
fields_include Options 'Oeuf dur=99' || e2e_fail "refilled while away"
e2e_click "$options" 5 175
e2e_wait_for "Options is refilled on coming back" 10 fields_include Options 'Oeuf dur=11'

# "Options" again while it is open: nothing changes in it.
e2e_key "$options" ctrl+a
xdotool type --delay 50 77
e2e_wait_for "typing reaches the first field" 10 fields_include Options 'Oeuf dur=77'
choose_menu_item "$main" "$MENU_FICHIER_X" 0
# The item is handled before its menu leaves the screen.
e2e_wait_for "the menu closes" 10 menu_closed
fields_include Options 'Oeuf dur=77' || e2e_fail "the menu refilled the open dialog"

# 75 in the first field, abc for tea: the box, then the dialog as it was left, 75 now 59.
e2e_click "$options" 5 175
e2e_wait_for "Options is refilled on coming back" 10 fields_include Options 'Oeuf dur=11'
e2e_key "$options" ctrl+a
xdotool type --delay 50 75
e2e_key "$options" Tab Tab Tab Tab ctrl+a
xdotool type --delay 50 abc
e2e_key "$options" Return
e2e_wait_window Zovudaz >/dev/null
e2e_wait_for "the box names the value" 10 names_include Zovudaz "'abc' n'est pas une valeur entière correcte."
e2e_confirm_failure_box
# Once the dialog is the active one again, coming back from the box has been handled.
e2e_wait_for "Options becomes the active one again" 10 window_active Options
[ -n "$(e2e_find_windows Options)" ] || e2e_fail "the dialog closed"
fields_include Options 'Oeuf dur=59' || e2e_fail "after the box, the first field is not 59"
fields_include Options 'Thé=abc' || e2e_fail "after the box, tea is not abc"
cmp -s "$E2E_TMP/old.ini" "$run/Zovudaz.ini" || e2e_fail "the file was written"

e2e_app_running || e2e_fail "the program ended"
e2e_pass "refilled from the main window only; the menu and the failure box left the typing"
