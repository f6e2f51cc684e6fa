#!/usr/bin/env bash
# The About dialog under a real X server: "A Propos..." opens it centred over the main window; a
# click on "Ravi" hands the maker's address to the desktop's "open" action (a recording xdg-open
# placed first on PATH) and leaves the dialog open; a click on its bare surface hides it, and it
# comes back where it was.
source "$(dirname "$0")/lib.sh"

e2e_init
e2e_start_a11y

# The desktop's "open" action, recording what it is given.
mkdir -p "$E2E_TMP/bin"
cat >"$E2E_TMP/bin/xdg-open" <<RECORDER
#!/bin/sh
printf '%s\n' "\$@" >>"$E2E_TMP/opened.txt"
RECORDER
chmod +x "$E2E_TMP/bin/xdg-open"
export PATH="$E2E_TMP/bin:$PATH"
unset BROWSER DEFAULT_BROWSER

e2e_start_main_window
main=$E2E_MAIN

choose_menu_item "$main" "$MENU_AIDE_X" 0
about=$(e2e_wait_window 'A Propos')
check_centred "$main" "$about" 183 118
e2e_wait_for "the dialog shows the name and version" 10 names_include 'A Propos' 'Zovudaz 1.1'

# The link: its centre lies on the dialog's middle line, at the height of its row.
link_x=91 link_y=100
xdotool mousemove --window "$about" $((link_x - 1)) "$link_y"
sleep 0.1 # onto the link first, as a hand comes to it
e2e_click "$about" "$link_x" "$link_y"
e2e_wait_for "xdg-open is called" 10 test -s "$E2E_TMP/opened.txt"
address=$(sed -n 's/.*MakerWebAddress = "\([^"]*\)".*/\1/p' "$ZOVUDAZ_SOURCE_DIR/src/forms/Unit4.h")
[ -n "$address" ] || e2e_fail "no address found in Unit4.h"
[ "$(cat "$E2E_TMP/opened.txt")" = "$address" ] ||
    e2e_fail "xdg-open was given \"$(cat "$E2E_TMP/opened.txt")\", not \"$address\""
# The address is handed over from the click's handler: had it hidden the dialog or brought a
# message, they would be on the screen by the time the recorder has written.
[ -n "$(e2e_find_windows 'A Propos')" ] || e2e_fail "the click on the link hid the dialog"
[ -z "$(e2e_find_windows Zovudaz)" ] || e2e_fail "the click on the link brought a message"

# Moved by the user, hidden by a click on the bare surface, shown again where it was left.
xdotool windowmove --sync "$about" 40 50
# Where it landed (under a window manager, the frame takes its part of the move).
read -r left_x left_y aw ah < <(e2e_window_geometry "$about")
e2e_click "$about" 176 112
e2e_wait_window_gone 'A Propos'
choose_menu_item "$main" "$MENU_AIDE_X" 0
about=$(e2e_wait_window 'A Propos')
read -r ax ay aw ah < <(e2e_window_geometry "$about")
[ "$ax $ay" = "$left_x $left_y" ] ||
    e2e_fail "shown again at $ax,$ay instead of where it was left ($left_x,$left_y)"

e2e_app_running || e2e_fail "the program ended"
e2e_pass "the link opened $address; the dialog hid on a click and came back in place"
