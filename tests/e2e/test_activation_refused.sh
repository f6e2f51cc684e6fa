#!/usr/bin/env bash
# Under a window manager that refuses every request to bring a window to the front: a one-minute
# countdown finishes while the user types in another program's window, and choosing the
# notification leaves the notification up and the task-bar entry asking for attention; quitting
# then withdraws both.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"

e2e_init
activation_start_bus
activation_start_wm refusing
activation_finish_elsewhere

refusals() { grep -c "^refused $(printf '%#x' "$E2E_MAIN")\$" "$E2E_TMP/wm.log" || true; }
before=$(refusals)
activation_choose
for _ in $(seq 1 60); do
    [ "$(refusals)" -gt "$before" ] && break
    sleep 0.05
done
[ "$(refusals)" -gt "$before" ] || e2e_fail "the program did not ask the window manager"
# Nothing is to come after the refusal; a second is left for a withdrawal that should not be.
sleep 1
[ "$(activation_active_window)" = "$OTHER" ] || e2e_fail "the other window is no longer the active one"
grep -q "^close $NOTICE\$" "$NOTICES" && e2e_fail "the notification was withdrawn although refused"
last=$(grep '^update ' "$NOTICES" | tail -n1)
[ "$last" = "update progress=1.0 progress-visible=True urgent=True" ] ||
    e2e_fail "the task-bar entry no longer asks for attention: $last"
e2e_screenshot "$E2E_TMP/refused.png"

/usr/bin/python3 "$ZOVUDAZ_SOURCE_DIR/tests/e2e/close_window.py" "$E2E_MAIN"
e2e_wait_app_exit 10
[ "$E2E_APP_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_APP_STATUS"
grep -q "^close $NOTICE\$" "$NOTICES" || e2e_fail "quitting did not withdraw the notification"
[ "$(grep '^update ' "$NOTICES" | tail -n1)" = "update progress-visible=False urgent=False" ] ||
    e2e_fail "quitting did not give the task-bar entry its idle look"
e2e_pass "refused, the notification and the attention request stayed until the program quit"
