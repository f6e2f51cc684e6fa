#!/usr/bin/env bash
# At 20 s of a one-minute countdown the sound server is replaced by a socket that takes the
# connection and never answers. At the finish the clock turns red and the window answers within a
# second; the failure box says the sound server did not answer; "Quitter" then ends the program
# at once, with status 0, although a worker is still held by the silent socket.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/chime_lib.sh"

chime_init
chime_start_countdown
chime_at 20
pulse_kill
pulse_wedge

chime_at 61
e2e_screenshot "$E2E_TMP/61s.png"
red=$(chime_red_clock_pixels "$E2E_TMP/61s.png")
[ "$red" -gt 300 ] || e2e_fail "at 61 s the clock is not red ($red red pixels)"
for at in 61.5 63 65 67; do
    chime_at "$at"
    took=$(chime_window_answers 1) || e2e_fail "at $at s the window did not answer within 1 s: $took"
    e2e_log "at $at s the window answered in $took"
done
chime_expect_box 80 \
    "Le carillon n'a pas pu sonner : le serveur de son n'a pas répondu en 5 secondes."
e2e_confirm_failure_box

chime_quit_at_once
e2e_pass "wedged server: red at the finish, the window answered, the box at $CHIME_BOX_AT s, Quitter in $CHIME_QUIT s"
