#!/usr/bin/env bash
# The sound server is killed at 20 s of a one-minute countdown and does not come back: at the
# finish the window keeps answering, second after second, and 10 s after it the failure box says
# that the chime could not sound and why. Once it is confirmed the program goes on.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/chime_lib.sh"

chime_init
chime_start_countdown
chime_at 20
pulse_kill

for at in 60.5 62 64 66 68; do
    chime_at "$at"
    took=$(chime_window_answers 1) || e2e_fail "at $at s the window did not answer within 1 s: $took"
    e2e_log "at $at s the window answered in $took"
done
chime_expect_box 80 "Le carillon n'a pas pu sonner : aucune sortie son n'est disponible."
python3 -c "import sys; sys.exit(0 if $CHIME_BOX_AT >= 69.5 else 1)" ||
    e2e_fail "the box came at $CHIME_BOX_AT s, before the 10 s of tries"
e2e_screenshot "$E2E_TMP/box.png"
e2e_confirm_failure_box
took=$(chime_window_answers 1) || e2e_fail "after the box the window did not answer: $took"
e2e_app_running || e2e_fail "the program ended"
e2e_pass "no server at the finish: the window answered throughout, the box came at $CHIME_BOX_AT s"
