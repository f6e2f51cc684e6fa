#!/usr/bin/env bash
# The sound server goes away in the middle of a one-minute countdown (killed at 20 s) and comes
# back (at 25 s): the chime is heard on its null sink when the time is up, 60 s after the start,
# and no failure box comes.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/chime_lib.sh"

chime_init
chime_start_countdown
chime_at 20
pulse_kill
chime_at 25
pulse_start
chime_listen

chime_at 62.5
[ -s "$CHIME_HEARD_FILE" ] || e2e_fail "no chime heard by 62.5 s"
heard=$(python3 -c "print(f'{$(cat "$CHIME_HEARD_FILE") - $CHIME_STARTED:.2f}')")
python3 -c "import sys; sys.exit(0 if 59.5 <= $heard <= 62.5 else 1)" ||
    e2e_fail "the chime was heard $heard s after the start"
chime_at 72
[ -z "$(e2e_find_windows Zovudaz)" ] || e2e_fail "a failure box came up"
e2e_app_running || e2e_fail "the program ended"
e2e_pass "server killed at 20 s and back at 25 s: the chime heard $heard s after the start, no box"
