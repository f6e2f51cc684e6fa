#!/usr/bin/env bash
# On Wayland (a headless sway, which marks a window urgent when it asks to be activated, and draws
# the title bars): a one-minute countdown finishes while the user types in another program's
# window; within 3 s of the finish the compositor marks the main window urgent (or gives it the
# keyboard), and the mark stays while the user types on elsewhere, until the window is focused.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"
source "$(dirname "$0")/wayland.sh"

e2e_init
wayland_start_sway urgent
activation_start_bus
wayland_finish_elsewhere
# sway draws the title bars: the main window is its client area alone (332 wide), without the
# frame the program draws for itself where a compositor draws none.
read -r width height < <(wayland_view_size "$APP_ID")
[ "$width" = 332 ] || e2e_fail "the main window is $width x $height on sway, not 332 wide: a frame of its own?"
wayland_wait_view "$APP_ID" "focused|urgent" 3 ||
    e2e_fail "3 s after the finish the main window is neither urgent nor focused: $(wayland_view "$APP_ID")"
e2e_log "main window (focused urgent): $(wayland_view "$APP_ID")"
# The user types on in the other window past the finish: the mark stays, the notification too.
wayland_type "pates"
read -r focused urgent < <(wayland_view "$APP_ID")
[ "$urgent" = True ] || [ "$focused" = True ] || e2e_fail "the mark went while the user typed elsewhere"
grep -q "^close $NOTICE\$" "$NOTICES" && e2e_fail "the notification was withdrawn while the window was behind"

# The user comes to the window: the compositor clears its mark, the reminders are withdrawn.
swaymsg "[app_id=\"$APP_ID\"] focus" >/dev/null
wayland_wait_view "$APP_ID" focused 3 || e2e_fail "the window did not take the focus"
activation_wait_line "^close $NOTICE\$" 3 || e2e_fail "the notification was not withdrawn once the window had the keyboard"
e2e_pass "the finish marked the main window ($(wayland_view "$APP_ID")) while the user was elsewhere"
