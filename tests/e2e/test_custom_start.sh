#!/usr/bin/env bash
# The custom-time dialog under a real X server: the eighth picture opens it centred over the main
# window with the focus in its field; "0" and Enter are refused silently; "1" and Enter close it
# and start a one-minute countdown, which the clock shows going down second by second.
source "$(dirname "$0")/lib.sh"

e2e_init
e2e_start_a11y
e2e_start_main_window
main=$E2E_MAIN
measure_menu_bar "$main"

click_picture "$main" 8
dialog=$(e2e_wait_window 'Temps Maxi')
check_centred "$main" "$dialog" 181 90
e2e_wait_for "the field shows 2" 10 fields_include 'Temps Maxi' 'Temps en minutes=2'

# Out of range: nothing happens, no box, the dialog stays.
e2e_key "$dialog" ctrl+a
xdotool type --delay 50 0
e2e_key "$dialog" Return
# A key typed after Enter reaches the field once Enter has been handled, and only while the
# dialog is there and no box holds the keyboard.
xdotool type 5
e2e_wait_for "a key after 0 and Enter reaches the field" 10 fields_include 'Temps Maxi' 'Temps en minutes=05'
[ -n "$(e2e_find_windows 'Temps Maxi')" ] || e2e_fail "0 closed the dialog"
[ -z "$(e2e_find_windows Zovudaz)" ] || e2e_fail "0 brought a message"
"${A11Y[@]}" wait-name "$MAIN" 'Temps restant 00:00' 2 || e2e_fail "0 changed the clock"

# One minute: the dialog goes and the countdown runs.
e2e_key "$dialog" ctrl+a
xdotool type --delay 50 1
e2e_key "$dialog" Return
e2e_wait_window_gone 'Temps Maxi'
"${A11Y[@]}" wait-name "$MAIN" 'Temps restant 00:58' 5 ||
    e2e_fail "no countdown: $("${A11Y[@]}" names "$MAIN" | tr '\n' ' ')"

# Opened again, the field still holds what was typed.
click_picture "$main" 8
e2e_wait_window 'Temps Maxi' >/dev/null
e2e_wait_for "the field still holds 1" 10 fields_include 'Temps Maxi' 'Temps en minutes=1'

e2e_app_running || e2e_fail "the program ended"
e2e_pass "0 refused silently; 1 with Enter started a one-minute countdown"
