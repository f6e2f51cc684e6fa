#!/usr/bin/env bash
# When the Options dialog refills its fields, under a real X server: coming back to it from the
# main window throws the typing away; "Options" chosen again while it is open, and closing the
# failure box that its own "Sauvegarder" caused, keep it.
source "$(dirname "$0")/lib.sh"

first_field() { field_texts | head -n1; }

e2e_init
e2e_start_a11y
run="$E2E_TMP/run"
e2e_prepare_workdir "$run"
e2e_write_settings "$run" 11 6 3 10 3 10 40 2
cp "$run/Zovudaz.ini" "$E2E_TMP/old.ini"
e2e_start_app "$run"
main=$(e2e_wait_window "$MAIN")
sleep 0.5
measure_menu_bar "$main"

choose_menu_item "$main" "$MENU_FICHIER_X" 0
options=$(e2e_wait_window Options)
sleep 0.3
xdotool windowmove "$options" 600 480 # beside the main window, so both can be clicked
sleep 0.3
e2e_key "$options" ctrl+a
xdotool type --delay 50 99
sleep 0.2
[ "$(first_field)" = 'Oeuf dur=99' ] || e2e_fail "typing did not reach the first field"

# To the main window (on the clock) and back (on the dialog's bare surface): refilled.
e2e_click "$main" 300 $((MENU_BAR_HEIGHT + 120))
sleep 0.5
[ "$(first_field)" = 'Oeuf dur=99' ] || e2e_fail "refilled while away"
e2e_click "$options" 5 175
sleep 0.5
[ "$(first_field)" = 'Oeuf dur=11' ] || e2e_fail "not refilled on coming back: $(first_field)"

# "Options" again while it is open: nothing changes in it.
e2e_key "$options" ctrl+a
xdotool type --delay 50 77
choose_menu_item "$main" "$MENU_FICHIER_X" 0
sleep 0.5
[ "$(first_field)" = 'Oeuf dur=77' ] || e2e_fail "the menu refilled the open dialog: $(first_field)"

# 75 in the first field, abc for tea: the box, then the dialog as it was left, 75 now 59.
e2e_click "$options" 5 175
sleep 0.3
[ "$(first_field)" = 'Oeuf dur=11' ] || e2e_fail "not refilled on coming back: $(first_field)"
e2e_key "$options" ctrl+a
xdotool type --delay 50 75
e2e_key "$options" Tab Tab Tab Tab ctrl+a
xdotool type --delay 50 abc
e2e_key "$options" Return
e2e_wait_window Zovudaz >/dev/null
sleep 0.5
"${A11Y[@]}" names Zovudaz | grep -x "'abc' n'est pas une valeur entière correcte." >/dev/null ||
    e2e_fail "the box says: $("${A11Y[@]}" names Zovudaz | tr '\n' ' ')"
e2e_confirm_failure_box
sleep 0.5
[ -n "$(e2e_find_windows Options)" ] || e2e_fail "the dialog closed"
[ "$(first_field)" = 'Oeuf dur=59' ] || e2e_fail "after the box, the first field reads $(first_field)"
field_texts | grep -x 'Thé=abc' >/dev/null || e2e_fail "after the box: $(field_texts | tr '\n' ' ')"
cmp -s "$E2E_TMP/old.ini" "$run/Zovudaz.ini" || e2e_fail "the file was written"

e2e_app_running || e2e_fail "the program ended"
e2e_pass "refilled from the main window only; the menu and the failure box left the typing"
