#!/usr/bin/env bash
# On Wayland, one case a compositor and a way of handing over the choice: a one-minute countdown
# finishes while the user is in another program's window, and the finish's notification is then
# chosen. With "token" the server hands over a token that it asked the compositor for (with no
# surface and no serial of its own, as a server without a window of its own does), and the
# program activates with that very token; with "notoken" the server hands over none, as mako and
# dunst do, and the program asks the compositor for a token of its own. The compositor then gives
# the main window the keyboard or marks it; the reminders are withdrawn only once the window has
# the keyboard, and a key then reaches the program.
#   sway-token     sway 1.7 gives the window the keyboard (under its rule that a visible window
#                  asking for it has it); sway 1.10 honours only a token asked for with a seat's
#                  serial, and marks the window urgent
#   sway-notoken   sway marks the window urgent or focuses it
#   mutter-token, mutter-notoken   mutter, nested in the Xvfb: its debug log says whether it
#                  focused or marked the window; a marked window keeps the notification until
#                  the user comes to it (drags foot off it and clicks it)
#   kwin-token, kwin-notoken       kwin_wayland on a virtual output (where kwin is installed;
#                  skips elsewhere): active, or marked until activated from the task bar
# GNOME Shell, which shows its own notifications, has its case in test_wayland_finish.sh.
# ctest cases: sway-token sway-notoken mutter-token mutter-notoken kwin-token kwin-notoken
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"

chosen=${1:-}
compositor=${chosen%-*} handed=${chosen##*-}
case "$chosen" in
sway-token | sway-notoken) source "$(dirname "$0")/wayland.sh" ;;
mutter-token | mutter-notoken) source "$(dirname "$0")/mutter.sh" ;;
kwin-token | kwin-notoken) source "$(dirname "$0")/kwin.sh" ;;
*) echo "usage: $0 sway|mutter|kwin-token|notoken (sway-token, ...)" >&2 && exit 2 ;;
esac
e2e_init

chosen_sway_token() {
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
    e2e_pass "sway-token: the program activated with the server's token ($focused $urgent), and the reminders went once it had the keyboard"
}

chosen_sway_notoken() {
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
    e2e_pass "sway-notoken: without a token the window was marked ($focused $urgent), and the notification stayed until it had the keyboard"
}

chosen_mutter() {
    command -v mutter >/dev/null || e2e_skip "no mutter here (scripts/install-deps.sh test installs it)"
    [ -n "${ZOVUDAZ_WAYLAND_TOKEN:-}" ] || e2e_skip "built without the Wayland parts"
    mutter_start_logged
    # The server after mutter, so that its token helper finds mutter's socket.
    if [ "$handed" = token ]; then
        activation_start_bus --token "$ZOVUDAZ_WAYLAND_TOKEN"
    else
        activation_start_bus
    fi
    E2E_WAYLAND_DEBUG=1 mutter_finish_elsewhere
    activation_wait_line '^notify [0-9]+ ' 75 || e2e_fail "no notification at the finish"
    NOTICE=$(sed -n 's/^notify \([0-9]*\) .*/\1/p' "$NOTICES" | tail -n1)
    e2e_log "finished $(((${EPOCHREALTIME//[!0-9]/} - STARTED) / 1000)) ms after the key; notification $NOTICE"
    # The finish's own mark first, so that what follows the choice is the choice's.
    e2e_wait_for "the main window ($MAIN_W) is marked at the finish" 3 mutter_marked "$MAIN_W"
    xdotool type --delay 50 pates
    mutter_focus_elsewhere "$MAIN_W" >/dev/null || e2e_fail "the finish took the keyboard from $OTHER_W"
    grep -q "^close $NOTICE\$" "$NOTICES" && e2e_fail "the notification was withdrawn before it was chosen"

    from=$(($(mutter_log_lines) + 1))
    chosen=${EPOCHREALTIME//[!0-9]/}
    activation_choose_case "$handed" mutter
    # mutter's answer: the window focused, or marked; a window still marked from the finish is
    # marked anew without a word, and then only the end of the token's startup sequence (mutter
    # shows a busy pointer from a token's making until it is used) says that mutter took the
    # request. Withdrawing the notification before either is a fault.
    answered() {
        mutter_focused "$MAIN_W" "$from" >/dev/null || mutter_marked "$MAIN_W" "$from" >/dev/null ||
            grep -q 'STARTUP: Setting default cursor' < <(tail -n +"$from" "$MUTTER_LOG") ||
            grep -q "^close $NOTICE\$" "$NOTICES" || { echo "mutter did not answer the activation"; return 1; }
    }
    e2e_wait_for "mutter focuses or marks the main window within 3 s of the choice" 3 answered
    took=$(((${EPOCHREALTIME//[!0-9]/} - chosen) / 1000))
    if mutter_focused "$MAIN_W" "$from" >/dev/null; then
        what="focused"
    else
        grep -q "^close $NOTICE\$" "$NOTICES" && e2e_fail "the notification was withdrawn before the main window had the keyboard"
        what="marked"
        activation_stays_until_focused mutter_focus_main
    fi
    e2e_log "mutter $what the main window $took ms after the choice"
    activation_reminders_withdrawn
    activation_key_starts xdotool key 5
    e2e_pass "mutter-$handed: mutter $what the main window $took ms after the choice; the reminders went once it had the keyboard"
}

chosen_kwin() {
    # kwin's debug output says what it makes of each token.
    export E2E_KWIN_DEBUG=1 E2E_WAYLAND_DEBUG=1
    if [ "$handed" = token ]; then
        kwin_start --token "$ZOVUDAZ_WAYLAND_TOKEN"
    else
        kwin_start
    fi
    kwin_finish_elsewhere
    said=$(kwin_wait_view "$APP_ID" "active|attention" 3) ||
        e2e_fail "3 s after the finish the main window neither demands attention nor is active: $said"
    kwin_key 25 30 20 18 31 # "pates"
    # The finish's own mark is cleared, so that only the choice can set it again.
    kwin_clear_attention "$APP_ID"
    read -r active attention < <(kwin_view "$APP_ID")
    [ "$active $attention" = "false false" ] || e2e_fail "before the choice the main window is $active $attention"
    grep -q "^close $NOTICE\$" "$NOTICES" && e2e_fail "the notification was withdrawn before it was chosen"

    chosen=${EPOCHREALTIME//[!0-9]/}
    activation_choose_case "$handed" kwin
    said=$(kwin_wait_view "$APP_ID" "active|attention" 3) ||
        e2e_fail "3 s after the choice the main window is neither active nor marked: $said"
    took=$(((${EPOCHREALTIME//[!0-9]/} - chosen) / 1000))
    read -r active attention < <(kwin_view "$APP_ID")
    e2e_log "after the choice (active attention): $active $attention, $took ms"
    if [ "$active" = false ]; then
        activation_stays_until_focused kwin_focus_main
    fi
    activation_reminders_withdrawn
    activation_key_starts kwin_key 6
    e2e_pass "kwin-$handed: kwin made the main window $([ "$active" = true ] && echo active || echo marked) $took ms after the choice; the reminders went once it was active"
}

case "$compositor" in
sway) "chosen_sway_$handed" ;;
*) "chosen_$compositor" ;;
esac
