#!/usr/bin/env bash
# The keyboard under a real X server: with the main window focused, "1" on the keypad starts the
# hard-boiled egg, then "5" typed on the main row starts the tea in its place, which the clock and
# the status line show going on second by second.
source "$(dirname "$0")/lib.sh"

e2e_init
e2e_start_a11y
# Every preset its own time, so that the clock tells which one runs.
e2e_start_main_window 11 6 4 10 3 10 40 2
main=$E2E_MAIN

e2e_key "$main" KP_1
"${A11Y[@]}" wait-name "$MAIN" 'Temps restant 10:58' 5 ||
    e2e_fail "the keypad's 1 started nothing: $("${A11Y[@]}" names "$MAIN" | tr '\n' ' ')"

xdotool windowfocus --sync "$main"
xdotool type --delay 50 5
"${A11Y[@]}" wait-name "$MAIN" 'Temps restant 02:58' 5 ||
    e2e_fail "5 did not start the tea: $("${A11Y[@]}" names "$MAIN" | tr '\n' ' ')"
"${A11Y[@]}" names "$MAIN" | grep '^Thé: 3mn, Début: .* - Fin: ' >/dev/null ||
    e2e_fail "no tea summary: $("${A11Y[@]}" names "$MAIN" | tr '\n' ' ')"
[ -z "$(e2e_find_windows Zovudaz)" ] || e2e_fail "a failure box came up"

e2e_app_running || e2e_fail "the program ended"
e2e_pass "keypad 1 started the hard-boiled egg, then 5 the tea"
