#!/usr/bin/env bash
# On Wayland under kwin (kwin_wayland on a virtual output; the test runs where kwin is installed
# and skips elsewhere): a one-minute countdown finishes while the user types in another program's
# window, and the finish's notification is then chosen.
#   token    the server hands over a token that it asked kwin for (with no surface and no serial
#            of its own, as a server without a window of its own does)
#   notoken  the server hands over none; the program asks kwin for a token of its own
# kwin then makes the main window the active one or marks it as demanding attention. The
# notification is withdrawn only once the window is active: when it was only marked, the
# notification stays until the user activates the window from the task bar.
# ctest cases: token notoken
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"
source "$(dirname "$0")/kwin.sh"

case=${1:-}
case "$case" in
token | notoken) ;;
*) echo "usage: $0 token|notoken" >&2 && exit 2 ;;
esac
e2e_init
# kwin's debug output says what it makes of each token.
export E2E_KWIN_DEBUG=1 E2E_WAYLAND_DEBUG=1
if [ "$case" = token ]; then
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
activation_choose_case "$case" kwin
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
e2e_pass "$case: kwin made the main window $([ "$active" = true ] && echo active || echo marked) $took ms after the choice; the reminders went once it was active"
