#!/usr/bin/env bash
# A NUL byte in a value line of the settings file: the failure box, and the custom-time field
# that shows line 9, show it as the replacement character (U+FFFD), and assistive technologies
# get the same whole texts, not the texts cut at the NUL.
source "$(dirname "$0")/lib.sh"

e2e_init
e2e_start_a11y
E2E_RUN="$E2E_TMP/run"
e2e_prepare_workdir "$E2E_RUN"
printf 'Temps de Cuisson:\r\n1\0002\r\n6\r\n3\r\n10\r\n3\r\n10\r\n40\r\n3\0004\r\n' \
    >"$E2E_RUN/Zovudaz.ini"
e2e_start_app "$E2E_RUN"
box=$(e2e_wait_window Zovudaz 30)
expected="'1�2' n'est pas une valeur entière correcte."
"${A11Y[@]}" wait-name Zovudaz "$expected" 10 >/dev/null ||
    e2e_fail "the box reads: $("${A11Y[@]}" names Zovudaz | tr '\n' '|')"
e2e_screenshot "$E2E_TMP/box.png"
e2e_key "$box" Return
main=$(e2e_wait_window "$MAIN" 20)
measure_menu_bar "$main"
click_picture "$main" 8
e2e_wait_window 'Temps Maxi' >/dev/null
e2e_wait_for "the field shows line 9" 10 fields_include 'Temps Maxi' 'Temps en minutes=3�4'
e2e_pass "the box, the field and the screen reader read the same texts, NUL shown as U+FFFD"
