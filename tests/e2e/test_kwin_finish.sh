#!/usr/bin/env bash
# On Wayland under kwin (kwin_wayland on a virtual output; the test runs where kwin is
# installed and skips elsewhere): a one-minute countdown finishes while the user types in another
# program's window; within 3 s of the finish kwin marks the main window as demanding attention
# (what Plasma's task bar shows) or gives it the keyboard, and the mark stays while the user types
# on elsewhere, until the window is activated from the task bar.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"
source "$(dirname "$0")/kwin.sh"

e2e_init
kwin_start
kwin_finish_elsewhere
said=$(kwin_wait_view "$APP_ID" "active|attention" 3) ||
    e2e_fail "3 s after the finish the main window neither demands attention nor is active: $said"
marked=$(kwin_view "$APP_ID")
e2e_log "main window (active attention): $marked, $(((${EPOCHREALTIME//[!0-9]/} - FINISHED) / 1000)) ms after the notification"

# The user types on in the other window past the finish: the mark stays, the notification too.
kwin_key 25 30 20 18 31 # "pates"
read -r active attention < <(kwin_view "$APP_ID")
[ "$attention" = true ] || [ "$active" = true ] || e2e_fail "the mark went while the user typed elsewhere"
grep -q "^close $NOTICE\$" "$NOTICES" && e2e_fail "the notification was withdrawn while the window was behind"

# The user comes to the window from the task bar: kwin clears its mark, the reminders are
# withdrawn.
kwin_focus_main
read -r active attention < <(kwin_view "$APP_ID")
[ "$attention" = false ] || e2e_fail "the window still demands attention once active"
activation_reminders_withdrawn
e2e_pass "the finish marked the main window (active attention: $marked) while the user was elsewhere"
