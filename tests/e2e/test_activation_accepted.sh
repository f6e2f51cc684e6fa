#!/usr/bin/env bash
# Under metacity, which prevents focus stealing: a one-minute countdown finishes while the user
# types in another program's window; choosing the notification brings the main window to the
# front with the keyboard, and only then are the notification and the task-bar urgency withdrawn.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"

e2e_init
activation_start_bus
activation_start_wm "${ACTIVATION_WM:-metacity}"
activation_finish_elsewhere
grep -q "^close $NOTICE\$" "$NOTICES" && e2e_fail "withdrawn before it was chosen"

activation_choose
for _ in $(seq 1 60); do
    [ "$(activation_active_window)" = "$E2E_MAIN" ] && break
    sleep 0.05
done
[ "$(activation_active_window)" = "$E2E_MAIN" ] ||
    e2e_fail "the main window is not active 3 s after the choice (active: $(activation_active_window), main $E2E_MAIN)"
activation_reminders_withdrawn
e2e_screenshot "$E2E_TMP/chosen.png"
activation_key_starts xdotool key 5
e2e_pass "the main window came to the front with the keyboard, and only then were the reminders withdrawn"
