#!/usr/bin/env bash
# The chime through a real sound server, one fault a case, with a one-minute countdown each:
#   whole            the whole chime reaches the server, sample for sample, then silence
#   gone             the server killed at 20 s and not back: the window answers throughout, the box
#                    "aucune sortie son" 10 s after the finish
#   restart          killed at 20 s, back at 25 s: the chime heard at the finish, no box
#   wedged           a silent socket in the server's place from 20 s: red at the finish, the
#                    window answers, the box "n'a pas répondu", Quitter at once
#   frozen           the server frozen 0.2 s into the chime and left so: the chime cut short is
#                    said ("n'a pas répondu"), and so is the next countdown's; Quitter at once
#   cut_killed       the server killed 0.2 s into the chime, not back: the box "aucune sortie son"
#   cut_back         killed 0.2 s into the chime, back 1 s later: the chime heard again, no box
#   cut_resumed      frozen 0.2 s into the chime, let go 3 s later: heard again, no box
#   resumed_next     frozen at 30 s, the box at 70 s, let go at 75 s: the next countdown's chime
#                    is whole from its first sample
#   pipewire_*       the same on PipeWire's pulse server (its graph resamples: the chime is
#                    compared within a small error)
# ctest cases: whole gone restart wedged frozen cut_killed cut_back cut_resumed resumed_next pipewire_whole pipewire_cut_back pipewire_resumed_next
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/chime_lib.sh"

case=${1:?a case}
if [ "${case#pipewire_}" != "$case" ]; then
    CHIME_SERVER=pipewire
    case=${case#pipewire_}
fi
silent="Le carillon n'a pas pu sonner : le serveur de son n'a pas répondu en 5 secondes."
none="Le carillon n'a pas pu sonner : aucune sortie son n'est disponible."

# Waits until the chime has been heard, then until 0.2 s into it.
into_the_chime() {
    chime_wait_heard 63
    python3 -c "import time; time.sleep(max(0, $CHIME_HEARD + 0.2 - time.clock_gettime(time.CLOCK_BOOTTIME)))"
}

# No failure box by the given second after the start, and the program runs.
no_box_until() {
    chime_at "$1"
    [ -z "$(e2e_find_windows Zovudaz)" ] || e2e_fail "a failure box came up"
    e2e_app_running || e2e_fail "the program ended"
}

chime_init
case $case in
whole)
    chime_record "$E2E_TMP/played.raw"
    chime_start_countdown
    chime_at 65
    e2e_stop_pid "$CHIME_RECORDER"
    result=$(chime_check_whole "$E2E_TMP/played.raw") || e2e_fail "what the server played is not the chime: $result"
    e2e_pass "the whole chime on $CHIME_SERVER: $result"
    ;;
gone)
    chime_start_countdown
    chime_at 20
    pulse_kill
    for at in 60.5 62 64 66 68; do
        chime_at "$at"
        took=$(chime_window_answers 1) || e2e_fail "at $at s the window did not answer within 1 s: $took"
        e2e_log "at $at s the window answered in $took"
    done
    chime_expect_box 80 "$none"
    python3 -c "import sys; sys.exit(0 if $CHIME_BOX_AT >= 69.5 else 1)" ||
        e2e_fail "the box came at $CHIME_BOX_AT s, before the 10 s of tries"
    e2e_screenshot "$E2E_TMP/box.png"
    e2e_confirm_failure_box
    took=$(chime_window_answers 1) || e2e_fail "after the box the window did not answer: $took"
    e2e_app_running || e2e_fail "the program ended"
    e2e_pass "no server at the finish: the window answered throughout, the box came at $CHIME_BOX_AT s"
    ;;
restart)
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
    no_box_until 72
    e2e_pass "server killed at 20 s and back at 25 s: the chime heard $heard s after the start, no box"
    ;;
wedged)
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
    chime_expect_box 80 "$silent"
    e2e_confirm_failure_box
    chime_quit_at_once
    e2e_pass "wedged server: red at the finish, the window answered, the box at $CHIME_BOX_AT s, Quitter in $CHIME_QUIT s"
    ;;
frozen)
    chime_listen
    chime_start_countdown
    into_the_chime
    pulse_stop
    # 2 s without a sample taken, then 10 s for an output.
    chime_expect_box 80 "$silent"
    first=$CHIME_BOX_AT
    e2e_confirm_failure_box
    chime_start_countdown
    chime_expect_box 80 "$silent"
    e2e_confirm_failure_box
    chime_quit_at_once
    e2e_pass "frozen in the chime: its box at $first s, the next finish's at $CHIME_BOX_AT s, Quitter in $CHIME_QUIT s"
    ;;
cut_killed)
    chime_listen
    chime_start_countdown
    into_the_chime
    pulse_kill
    chime_expect_box 80 "$none"
    e2e_confirm_failure_box
    e2e_app_running || e2e_fail "the program ended"
    e2e_pass "killed 0.2 s into the chime: the box at $CHIME_BOX_AT s"
    ;;
cut_back)
    chime_listen
    chime_start_countdown
    into_the_chime
    first=$CHIME_HEARD
    pulse_kill
    python3 -c "import time; time.sleep(1)"
    pulse_start
    # The chime again, from its start, recorded whole on the server that came back.
    chime_record "$E2E_TMP/again.raw"
    chime_listen
    chime_wait_heard 80
    again=$(python3 -c "print(f'{$CHIME_HEARD - $first:.2f}')")
    python3 -c "import time; time.sleep(max(0, $CHIME_HEARD + 4 - time.clock_gettime(time.CLOCK_BOOTTIME)))"
    e2e_stop_pid "$CHIME_RECORDER"
    result=$(chime_check_whole "$E2E_TMP/again.raw") || e2e_fail "the chime played again is not whole: $result"
    no_box_until 80
    e2e_pass "killed 0.2 s into the chime on $CHIME_SERVER, back 1 s later: the chime again $again s after the first, $result; no box"
    ;;
cut_resumed)
    chime_record "$E2E_TMP/again.raw"
    chime_listen
    chime_start_countdown
    into_the_chime
    pulse_stop
    python3 -c "import time; time.sleep(3)"
    pulse_continue
    chime_at 72
    e2e_stop_pid "$CHIME_RECORDER"
    # The chime begins again from its start. PulseAudio's null sink, let go after a stop, does not
    # always play a new stream straight through: in about one run in three the replay's first
    # 70 ms are followed by some 60 ms of silence and the rest of the chime, a few milliseconds of
    # it lost in the gap; that one gap is allowed, and said.
    result=$(chime_check_whole "$E2E_TMP/again.raw" begun) || e2e_fail "the chime is not begun again from its start: $result"
    no_box_until 76
    e2e_pass "frozen 0.2 s into the chime, let go 3 s later: the chime again, $result; no box"
    ;;
resumed_next)
    chime_start_countdown
    chime_at 30
    pulse_stop
    chime_expect_box 80 "$silent"
    e2e_confirm_failure_box
    chime_at 75
    pulse_continue
    chime_record "$E2E_TMP/next.raw"
    chime_start_countdown
    chime_at 65
    e2e_stop_pid "$CHIME_RECORDER"
    result=$(chime_check_whole "$E2E_TMP/next.raw") || e2e_fail "the next chime: $result"
    e2e_pass "frozen at 30 s, let go at 75 s on $CHIME_SERVER: the next chime is $result"
    ;;
*) e2e_fail "no case $case" ;;
esac
