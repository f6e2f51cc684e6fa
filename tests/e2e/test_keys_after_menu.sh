#!/usr/bin/env bash
# Under a window manager (openbox), where a menu's popup takes the keyboard from the main window:
# once Escape has closed "Fichier", the keys are the window's again at once, and "5" starts the
# tea (the menu bar used to keep them until a second Escape).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"

e2e_init
e2e_start_a11y
activation_start_wm openbox
# Every preset its own time, so that the clock tells which one runs.
e2e_start_main_window 11 6 4 10 3 10 40 2
main=$E2E_MAIN

e2e_click "$main" "$MENU_FICHIER_X" 10
e2e_wait_for "the menu opens" 20 menu_open
xdotool key Escape
e2e_wait_for "the menu closes" 20 menu_closed
xdotool key 5
"${A11Y[@]}" wait-name "$MAIN" 'Temps restant 02:58' 5 ||
    e2e_fail "5 after the menu did not start the tea: $("${A11Y[@]}" names "$MAIN" | tr '\n' ' ')"
e2e_app_running || e2e_fail "the program ended"
e2e_pass "after Escape closed the menu, 5 started the tea"
