#!/usr/bin/env bash
# On GNOME's compositor (mutter, nested in the Xvfb): a one-minute countdown finishes while the
# user types in another program's window (foot), and the finish's notification is then chosen.
#   token    the server hands over a token that it asked mutter for (with no surface and no
#            serial of its own, as a server without a window of its own does)
#   notoken  the server hands over none; the program asks mutter for a token of its own
# mutter then gives the main window the keyboard or marks it as needing attention (its debug log
# says which). The notification is withdrawn only once the window has the keyboard: when it was
# only marked, the notification stays until the user comes to the window (drags foot off it and
# clicks it).
# ctest cases: token notoken
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"
source "$(dirname "$0")/mutter.sh"

case=${1:-}
case "$case" in
token | notoken) ;;
*) echo "usage: $0 token|notoken" >&2 && exit 2 ;;
esac
e2e_init
command -v mutter >/dev/null || e2e_skip "no mutter here (scripts/install-deps.sh test installs it)"
[ -n "${ZOVUDAZ_WAYLAND_TOKEN:-}" ] || e2e_skip "built without the Wayland parts"
mutter_start_logged
# The server after mutter, so that its token helper finds mutter's socket.
if [ "$case" = token ]; then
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
activation_choose_case "$case" mutter
# mutter's answer: the window focused, or marked; a window still marked from the finish is
# marked anew without a word, and then only the end of the token's startup sequence (mutter shows
# a busy pointer from a token's making until it is used) says that mutter took the request.
# Withdrawing the notification before either is a fault.
answered() {
    mutter_focused "$MAIN_W" "$from" >/dev/null || mutter_marked "$MAIN_W" "$from" >/dev/null ||
        tail -n +"$from" "$MUTTER_LOG" | grep -q 'STARTUP: Setting default cursor' ||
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
e2e_pass "$case: mutter $what the main window $took ms after the choice; the reminders went once it had the keyboard"
