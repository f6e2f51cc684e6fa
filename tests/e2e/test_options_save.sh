#!/usr/bin/env bash
# The Options dialog under a real X server: opened from the "Fichier" menu, it shows the built-in
# values when there is no settings file; "Sauvegarder" (Enter) writes the 47-byte file for them;
# "75" typed for rice is saved as 59 and is in force at once in the main window's hover text.
source "$(dirname "$0")/lib.sh"

e2e_init
e2e_require cmp
e2e_start_a11y
run="$E2E_TMP/run"
e2e_prepare_workdir "$run"
e2e_start_app "$run"

# No settings file: the load says so, and the program goes on with the built-in values.
e2e_wait_window Zovudaz >/dev/null
e2e_wait_for "the box reports the missing file" 10 \
    names_include Zovudaz "Impossible d'ouvrir le fichier Zovudaz.ini."
e2e_confirm_failure_box
main=$(e2e_wait_window "$MAIN")
measure_menu_bar "$main"

choose_menu_item "$main" "$MENU_FICHIER_X" 0
options=$(e2e_wait_window Options)
expected=$'Oeuf dur=11\nOeuf Mollet=6\nOeuf à la Coque=3\nRiz=10\nThé=3\nSpaghetti=10\nGalette=40\nDivers...=2'
fields_are() { [ "$(field_texts)" = "$expected" ] || { echo "it shows: $(field_texts | tr '\n' ' ')"; return 1; }; }
e2e_wait_for "the first opening shows the built-in values" 10 fields_are

check_centred "$main" "$options" 362 185

# Enter in the first field: "Sauvegarder".
e2e_key "$options" Return
e2e_wait_window_gone Options
# The built-in file the build writes for the package, from the engine's one definition.
cp "$ZOVUDAZ_BUILD_DIR/packaging/Zovudaz.ini" "$E2E_TMP/built-in.ini"
[ "$(stat -c %s "$E2E_TMP/built-in.ini")" = 47 ] || e2e_fail "the reference is not 47 bytes"
wait_file "$E2E_TMP/built-in.ini" "$run/Zovudaz.ini" || e2e_fail "the saved file differs from the built-in one"

# Again, with "75" typed for rice (the fourth field) and "Sauvegarder" clicked.
choose_menu_item "$main" "$MENU_FICHIER_X" 0
options=$(e2e_wait_window Options)
e2e_key "$options" Tab Tab Tab ctrl+a
xdotool type --delay 50 75
e2e_wait_for "typing reaches the rice field" 10 fields_include Options 'Riz=75'
e2e_click "$options" $((184 + 37)) $((152 + 12))
e2e_wait_window_gone Options
printf 'Temps de Cuisson:\r\n11\r\n6\r\n3\r\n59\r\n3\r\n10\r\n40\r\n2\r\n' >"$E2E_TMP/rice.ini"
wait_file "$E2E_TMP/rice.ini" "$run/Zovudaz.ini" || e2e_fail "rice was not saved as 59"

# The main window reads the new value at the next move over the rice picture (the fourth).
hover_picture "$main" 4
"${A11Y[@]}" wait-name "$MAIN" 'Riz: 59 minutes' 10 || e2e_fail "the hover text does not show 59"

# The next opening shows what was stored.
choose_menu_item "$main" "$MENU_FICHIER_X" 0
e2e_wait_window Options >/dev/null
e2e_wait_for "the next opening shows rice at 59" 10 fields_include Options 'Riz=59'

e2e_app_running || e2e_fail "the program ended"
e2e_pass "built-in values saved as the 47-byte file; 75 for rice saved and shown as 59"
