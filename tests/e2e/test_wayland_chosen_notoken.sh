#!/usr/bin/env bash
# On Wayland (a headless sway that marks a window urgent when it asks to be activated): the
# finish's notification is chosen, and the server hands over no token, as mako and dunst do; the
# program asks the compositor for a token of its own, so the main window is focused or marked
# urgent; the notification stays up until the window really has the keyboard.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"
source "$(dirname "$0")/wayland.sh"

e2e_init
wayland_start_sway urgent
activation_start_bus
wayland_finish_elsewhere
wayland_type "pates"
# The finish's own mark is cleared by hand, so that only the choice can set it again.
swaymsg "[app_id=\"$APP_ID\"] urgent disable" >/dev/null
read -r focused urgent < <(wayland_view "$APP_ID")
[ "$focused $urgent" = "False False" ] || e2e_fail "before the choice the main window is $focused $urgent"

activation_choose
wayland_wait_view "$APP_ID" "focused|urgent" 3 ||
    e2e_fail "3 s after the choice the main window is neither focused nor urgent: $(wayland_view "$APP_ID")"
read -r focused urgent < <(wayland_view "$APP_ID")
e2e_log "after the choice (focused urgent): $focused $urgent"
wayland_reminders_wait_for_focus
activation_reminders_withdrawn
e2e_pass "without a token the window was marked ($focused $urgent), and the notification stayed until it had the keyboard"
