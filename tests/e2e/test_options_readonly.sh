#!/usr/bin/env bash
# "Sauvegarder" onto a read-only Zovudaz.ini: the dialog closes, the failure box says the file
# cannot be created, the file keeps its bytes, and the new values are in force all the same.
source "$(dirname "$0")/lib.sh"

e2e_init
e2e_require cmp
e2e_start_a11y
run="$E2E_TMP/run"
e2e_prepare_workdir "$run"
e2e_write_settings "$run" 11 6 3 10 3 10 40 2
chmod 0444 "$run/Zovudaz.ini"
cp -p "$run/Zovudaz.ini" "$E2E_TMP/old.ini"
e2e_start_app "$run"
main=$(e2e_wait_window "$MAIN")
sleep 0.5
[ -z "$(e2e_find_windows Zovudaz)" ] || e2e_fail "a read-only file should load without a word"

choose_menu_item "$main" "$MENU_FICHIER_X" 0
options=$(e2e_wait_window Options)
sleep 0.3
# Tea is the fifth field; the custom time the eighth.
e2e_key "$options" Tab Tab Tab Tab ctrl+a
xdotool type --delay 50 25
e2e_key "$options" Tab Tab Tab ctrl+a
xdotool type --delay 50 007
sleep 0.2
e2e_key "$options" Return

e2e_wait_window Zovudaz >/dev/null
sleep 0.5
"${A11Y[@]}" names Zovudaz | grep -x "Impossible de créer le fichier Zovudaz.ini." >/dev/null ||
    e2e_fail "the box does not say the file cannot be created: $("${A11Y[@]}" names Zovudaz | tr '\n' ' ')"
[ -z "$(e2e_find_windows Options)" ] || e2e_fail "Options should be hidden before the file is written"
e2e_confirm_failure_box
cmp "$E2E_TMP/old.ini" "$run/Zovudaz.ini" || e2e_fail "the read-only file was changed"
[ "$(stat -c %a "$run/Zovudaz.ini")" = 444 ] || e2e_fail "the file's mode changed"
ls "$run" | grep -v -x -e chimes.wav -e Zovudaz.ini >/dev/null && e2e_fail "a stray file was left: $(ls "$run")"

# In force at once: the hover text of tea, and the custom time as decimal text.
measure_menu_bar "$main"
hover_picture "$main" 5
"${A11Y[@]}" wait-name "$MAIN" 'Thé: 25 minutes' 10 || e2e_fail "the hover text does not show 25"
choose_menu_item "$main" "$MENU_FICHIER_X" 0
e2e_wait_window Options >/dev/null
sleep 0.3
field_texts | grep -x 'Thé=25' >/dev/null || e2e_fail "Options shows: $(field_texts | tr '\n' ' ')"
field_texts | grep -x 'Divers...=7' >/dev/null || e2e_fail "Options shows: $(field_texts | tr '\n' ' ')"

e2e_app_running || e2e_fail "the program ended"
e2e_pass "read-only file refused and untouched; tea 25 and custom time 7 in force"
