#!/usr/bin/env bash
# On Wayland (a headless sway): the finish's notification is chosen while the user is in another
# program's window, and the server hands over a token that it got from the compositor, as newer
# servers do. The program activates its main window with that very token: sway 1.7 then gives
# the window the keyboard (under its rule that a visible window asking for it has it); sway 1.10
# honours only a token asked for with a seat's serial, which a server without a window of its own
# cannot give, and marks the window urgent. Only once the window has the keyboard are the
# reminders withdrawn, and a key then reaches the program.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"
source "$(dirname "$0")/wayland.sh"

e2e_init
# At the finish sway only marks the window, so that the notification stays up; the mark is
# cleared by hand, and the choice is made under the rule that lets a visible window have the
# keyboard. The program's requests are logged, to see which token it activates with.
wayland_start_sway urgent
activation_start_bus --token "$ZOVUDAZ_WAYLAND_TOKEN"
E2E_WAYLAND_DEBUG=1 wayland_finish_elsewhere
wayland_type "pates"
wayland_wait_view "$OTHER_ID" focused 1 || e2e_fail "the other window lost the keyboard at the finish"
grep -q "^close $NOTICE\$" "$NOTICES" && e2e_fail "the notification was withdrawn before it was chosen"
swaymsg "[app_id=\"$APP_ID\"] urgent disable" >/dev/null
swaymsg focus_on_window_activation smart >/dev/null || e2e_fail "sway did not take the rule"

activation_choose
activation_wait_line '^token ' 5 || e2e_fail "the server got no token: $(tail -n 3 "$NOTICES")"
token=$(sed -n 's/^token //p' "$NOTICES" | tail -n1)
wayland_wait_view "$APP_ID" "focused|urgent" 3 ||
    e2e_fail "3 s after the choice the main window is neither focused nor urgent: $(wayland_view "$APP_ID")"
grep -Eq "xdg_activation_v1[@#][0-9]+\.activate\(\"$token\"" "$E2E_TMP/app.log" ||
    e2e_fail "the program did not activate with the server's token"
read -r focused urgent < <(wayland_view "$APP_ID")
e2e_log "after the choice (focused urgent): $focused $urgent"
wayland_reminders_wait_for_focus
activation_reminders_withdrawn
activation_key_starts wayland_type 5
e2e_pass "the program activated with the server's token ($focused $urgent), and the reminders went once it had the keyboard"
