#!/usr/bin/env bash
# On Wayland, one case a compositor: a one-minute countdown finishes while the user types in
# another program's window; the finish is shown without taking the keyboard from the user, the
# reminders (the notification, the task-bar entry's attention) stay while the user types on, and
# go once the main window has the keyboard.
#   sway    a headless sway, which marks a window urgent when it asks to be activated, and draws
#           the title bars: within 3 s of the finish it marks the main window urgent (or gives it
#           the keyboard); the user then focuses it
#   mutter  GNOME's compositor, nested in the Xvfb: within 3 s of the finish it marks the main
#           window as needing attention (its debug log says so), and the keyboard stays where
#           the user is (foot)
#   kwin    kwin_wayland on a virtual output (where kwin is installed; skips elsewhere): within
#           3 s it marks the main window as demanding attention (what Plasma's task bar shows)
#           or gives it the keyboard; the user then activates it from the task bar
#   gnome   GNOME Shell itself, nested in the Xvfb, showing the notification (where gnome-shell
#           is installed; skips elsewhere): the notification goes without a default action, and
#           the user clicks its banner; the shell brings the main window back with the keyboard
#           itself
# ctest cases: sway mutter kwin gnome
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"

case=${1:-}
case "$case" in
sway) source "$(dirname "$0")/wayland.sh" ;;
mutter) source "$(dirname "$0")/mutter.sh" ;;
kwin) source "$(dirname "$0")/kwin.sh" ;;
gnome)
    source "$(dirname "$0")/gnome.sh"
    # The shell's output, and room around it.
    E2E_SCREEN=$((GNOME_WIDTH + 100))x$((GNOME_HEIGHT + 100))x24
    ;;
*) echo "usage: $0 sway|mutter|kwin|gnome" >&2 && exit 2 ;;
esac
e2e_init

finish_sway() {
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
    e2e_pass "sway: the finish marked the main window ($(wayland_view "$APP_ID")) while the user was elsewhere"
}

finish_mutter() {
    command -v mutter >/dev/null || e2e_skip "no mutter here (scripts/install-deps.sh test installs it)"
    mutter_start_logged
    mutter_finish_elsewhere

    e2e_wait_for "the main window ($MAIN_W) is marked at the finish" 75 mutter_marked "$MAIN_W"
    took=$(((${EPOCHREALTIME//[!0-9]/} - STARTED) / 1000))
    e2e_log "marked $took ms after the key"
    [ "$took" -ge 59000 ] || e2e_fail "marked $took ms after the key: before the finish"
    [ "$took" -le 63000 ] || e2e_fail "marked $took ms after the key: more than 3 s after the finish"
    xdotool type --delay 50 pates
    mutter_focus_elsewhere "$MAIN_W" >/dev/null ||
        e2e_fail "the finish took the keyboard from $OTHER_W: $(mutter_focus_elsewhere "$MAIN_W")"
    e2e_pass "mutter marked the main window $took ms after the key, the keyboard stayed with $OTHER_W"
}

finish_kwin() {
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
    e2e_pass "kwin: the finish marked the main window (active attention: $marked) while the user was elsewhere"
}

finish_gnome() {
    gnome_start
    gnome_finish_elsewhere
    # The notification as GNOME Shell was sent it: no default action (the shell then brings the
    # sender back itself), the desktop entry named.
    grep -qx 'actions -' "$NOTICES" || e2e_fail "the notification went with actions: $(grep '^actions' "$NOTICES")"
    grep -q '^hints .*desktop-entry=io.github.ravi.Zovudaz' "$NOTICES" ||
        e2e_fail "the notification does not name the desktop entry: $(grep '^hints' "$NOTICES")"
    grep -q 'urgent=True' "$NOTICES" || e2e_fail "the task-bar entry did not ask for attention"

    # The user types on in the other window past the finish: the keyboard stays there, the
    # notification too.
    xdotool type --delay 50 pates
    gnome_focused "$OTHER_ID" >/dev/null || e2e_fail "the finish took the keyboard: $(gnome_focused "$OTHER_ID")"
    grep -Eq "^(close|closed) $NOTICE( |\$)" "$NOTICES" && e2e_fail "the notification went while the window was behind"

    # The user clicks the banner: the shell closes the notification and gives the main window
    # the keyboard; the task-bar entry's attention goes.
    clicked=${EPOCHREALTIME//[!0-9]/}
    gnome_click_banner
    e2e_wait_for "the click gives the main window the keyboard" 3 gnome_focused "$APP_ID"
    took=$(((${EPOCHREALTIME//[!0-9]/} - clicked) / 1000))
    activation_wait_line '^update progress-visible=False urgent=False$' 3 ||
        e2e_fail "the task-bar entry still asks for attention"
    e2e_wait_for "the notification is gone from the shell" 3 gnome_no_notification
    activation_key_starts xdotool key 5
    e2e_pass "GNOME Shell $GNOME_VERSION: the click on the banner gave the main window the keyboard in $took ms; the reminders went"
}

"finish_$case"
