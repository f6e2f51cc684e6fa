#!/usr/bin/env bash
# The sound server is frozen (SIGSTOP) 0.2 s into the chime of a one-minute countdown and left
# so. The player gives up on the device that takes no more samples; at the finish of a second
# one-minute countdown the failure box says that the server did not answer, within 20 s of that
# finish, and "Quitter" still ends the program at once, with status 0.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/chime_lib.sh"

chime_init
chime_listen
chime_start_countdown
first=$CHIME_STARTED
while [ ! -s "$CHIME_HEARD_FILE" ]; do
    python3 -c "import sys, time; sys.exit(0 if time.clock_gettime(time.CLOCK_BOOTTIME) < $first + 63 else 1)" ||
        e2e_fail "the first chime was not heard by 63 s"
    sleep 0.02
done
heard=$(cat "$CHIME_HEARD_FILE")
python3 -c "import time; time.sleep(max(0, $heard + 0.2 - time.clock_gettime(time.CLOCK_BOOTTIME)))"
kill -STOP "$CHIME_PULSE_PID"
e2e_log "first chime heard at $(python3 -c "print(f'{$heard - $first:.2f}')") s, server frozen at $(chime_elapsed) s"

chime_start_countdown
chime_expect_box 80 \
    "Le carillon n'a pas pu sonner : le serveur de son n'a pas répondu en 5 secondes."
e2e_log "second countdown: the box at $CHIME_BOX_AT s"
e2e_confirm_failure_box

chime_quit_at_once
e2e_pass "frozen in the first chime: the second finish's box at $CHIME_BOX_AT s, Quitter in $CHIME_QUIT s"
