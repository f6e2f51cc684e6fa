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
# The settings are read before the main window is mapped: a box would be up by now.
[ -z "$(e2e_find_windows Zovudaz)" ] || e2e_fail "a read-only file should load without a word"

choose_menu_item "$main" "$MENU_FICHIER_X" 0
options=$(e2e_wait_window Options)
# Tea is the fifth field; the custom time the eighth.
e2e_key "$options" Tab Tab Tab Tab ctrl+a
xdotool type --delay 50 25
e2e_key "$options" Tab Tab Tab ctrl+a
xdotool type --delay 50 007
e2e_wait_for "typing reaches the custom time" 10 fields_include Options 'Divers...=007'
e2e_key "$options" Return

e2e_wait_window Zovudaz >/dev/null
e2e_wait_for "the box says the file cannot be created" 10 \
    names_include Zovudaz "Impossible de créer le fichier Zovudaz.ini."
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
e2e_wait_for "Options shows tea at 25" 10 fields_include Options 'Thé=25'
fields_include Options 'Divers...=7' || e2e_fail "Options does not show the custom time as 7"

e2e_app_running || e2e_fail "the program ended"
e2e_pass "read-only file refused and untouched; tea 25 and custom time 7 in force"
