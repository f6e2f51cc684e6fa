#!/usr/bin/env bash
# On GNOME's compositor (mutter, nested in the Xvfb): a one-minute countdown finishes while the
# user types in another program's window (foot); within 3 s of the finish mutter marks the main
# window as needing attention (GNOME Shell tells the user there), and the keyboard stays where
# the user is. mutter says what it does on its debug log.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/mutter.sh"

e2e_init
command -v mutter >/dev/null || e2e_skip "no mutter here (scripts/install-deps.sh test installs it)"
mutter_start_logged
mutter_finish_elsewhere

e2e_wait_for "the main window ($MAIN_W) is marked at the finish" 75 mutter_marked "$MAIN_W"
took=$(((${EPOCHREALTIME//[!0-9]/} - STARTED) / 1000))
e2e_log "marked $took ms after the key"
[ "$took" -ge 59000 ] || e2e_fail "marked $took ms after the key: before the finish"
[ "$took" -le 63000 ] || e2e_fail "marked $took ms after the key: more than 3 s after the finish"
xdotool type --delay 50 pates
mutter_focus_elsewhere "$MAIN_W" >/dev/null ||
    e2e_fail "the finish took the keyboard from $OTHER_W: $(mutter_focus_elsewhere "$MAIN_W")"
e2e_pass "mutter marked the main window $took ms after the key, the keyboard stayed with $OTHER_W"
