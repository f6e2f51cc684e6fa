#!/usr/bin/env bash
# On Wayland (a headless sway that gives the keyboard to a visible window asking for it): the
# finish's notification is chosen while the user is in another program's window, and the server
# hands over a token it got from the compositor, as newer servers do; within 3 s the main window
# has the keyboard, only then is the notification withdrawn, and a key reaches the program.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"
source "$(dirname "$0")/wayland.sh"

e2e_init
# At the finish sway only marks the window, so that the notification stays up; the choice is
# made under the rule that lets a visible window asking for it have the keyboard.
wayland_start_sway urgent
activation_start_bus --token "$ZOVUDAZ_WAYLAND_TOKEN"
wayland_finish_elsewhere
wayland_type "pates"
wayland_wait_view "$OTHER_ID" focused 1 || e2e_fail "the other window lost the keyboard at the finish"
grep -q "^close $NOTICE\$" "$NOTICES" && e2e_fail "the notification was withdrawn before it was chosen"
swaymsg focus_on_window_activation smart >/dev/null || e2e_fail "sway did not take the rule"

activation_choose
activation_wait_line '^token ' 5 || e2e_fail "the server got no token: $(tail -n 3 "$NOTICES")"
wayland_wait_view "$APP_ID" focused 3 ||
    e2e_fail "the main window does not have the keyboard 3 s after the choice: $(wayland_view "$APP_ID")"
activation_wait_line "^close $NOTICE\$" 3 || e2e_fail "the notification was not withdrawn"
activation_wait_line '^update progress-visible=False urgent=False$' 3 ||
    e2e_fail "the task-bar entry still asks for attention"

# The keyboard is the main window's: the key 5 starts the tea again.
starts() { grep -c '^update progress=0.0 progress-visible=True$' "$NOTICES" || true; }
before=$(starts)
wayland_type 5
for _ in $(seq 1 60); do
    [ "$(starts)" -gt "$before" ] && break
    sleep 0.05
done
[ "$(starts)" -gt "$before" ] || e2e_fail "the key did not reach the main window: $(tail -n 3 "$NOTICES")"
e2e_pass "with the server's token the main window took the keyboard, and only then went the reminders"
