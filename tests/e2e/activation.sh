# What the activation tests share (sourced after lib.sh): a private session bus with the fake
# notification server, a window manager, and a one-minute countdown that finishes while the user
# types in another program's window.
#
#   activation_start_bus            # $E2E_TMP/notices.log: what the server heard; with
#                                   # --token COMMAND the server hands over COMMAND's token
#   activation_start_wm metacity    # or refusing (tests/e2e/refusing_wm.py)
#   activation_finish_elsewhere     # sets NOTICE (the notification's id) and OTHER (zenity's window)
#   activation_choose               # the user chooses the notification

NOTICES=""
PY=/usr/bin/python3

activation_start_bus() {
    e2e_require dbus-launch dbus-send "$PY"
    eval "$(dbus-launch --sh-syntax)"
    E2E_EXTRA_PIDS+=("$DBUS_SESSION_BUS_PID")
    NOTICES="$E2E_TMP/notices.log"
    : >"$NOTICES"
    "$PY" "$ZOVUDAZ_SOURCE_DIR/tests/e2e/fake_notifications.py" "$NOTICES" "$@" \
        >>"$E2E_TMP/fake.log" 2>&1 &
    E2E_EXTRA_PIDS+=("$!")
    activation_wait_line '^ready$' 10 || e2e_fail "the fake notification server did not start"
}

# Waits until a line of the server's log matches; fails (status 1) after the timeout (seconds).
activation_wait_line() {
    local pattern=$1 timeout=${2:-5} i
    for i in $(seq 1 $((timeout * 20))); do
        grep -Eq "$pattern" "$NOTICES" && return 0
        sleep 0.05
    done
    return 1
}

# The root window's _NET_ACTIVE_WINDOW, in decimal (empty when unset).
activation_active_window() {
    xprop -root -notype _NET_ACTIVE_WINDOW 2>/dev/null |
        sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p' | { read -r hex && printf '%d\n' "$hex"; } || true
}

activation_start_wm() {
    local which=$1
    case "$which" in
    metacity)
        e2e_require metacity
        metacity --sm-disable --no-composite >>"$E2E_TMP/wm.log" 2>&1 &
        ;;
    openbox)
        e2e_require openbox
        openbox >>"$E2E_TMP/wm.log" 2>&1 &
        ;;
    refusing)
        "$PY" "$ZOVUDAZ_SOURCE_DIR/tests/e2e/refusing_wm.py" >>"$E2E_TMP/wm.log" 2>&1 &
        ;;
    esac
    E2E_EXTRA_PIDS+=("$!")
    local i
    for i in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    e2e_fail "the window manager $which did not start: $(cat "$E2E_TMP/wm.log")"
}

# A one-minute tea, then zenity's entry clicked and typed into; waits for the finish's
# notification (id in NOTICE).
activation_finish_elsewhere() {
    e2e_require zenity
    e2e_start_main_window 11 6 3 10 1 10 40 2
    measure_menu_bar "$E2E_MAIN"
    click_picture "$E2E_MAIN" 5
    activation_wait_line '^update progress=0.0 progress-visible=True$' 5 ||
        e2e_fail "the countdown did not start: $(cat "$NOTICES")"
    local started=$SECONDS
    zenity --entry --title=Autre --text="Autre chose" >>"$E2E_TMP/zenity.log" 2>&1 &
    E2E_EXTRA_PIDS+=("$!")
    OTHER=$(e2e_wait_window Autre)
    # Out of the main window's way, and chosen as from a task bar: a window manager that
    # prevents focus stealing leaves a new window behind.
    xdotool windowmove --sync "$OTHER" 20 20
    xdotool windowactivate --sync "$OTHER"
    activation_wait_line '^notify [0-9]+ ' 75 || e2e_fail "no notification at the finish"
    # The user works there after the finish: a click in the window (beside its label, clear of
    # its buttons), and some typing in its entry.
    xdotool mousemove --window "$OTHER" 8 8 click 1
    xdotool type --delay 20 "pates"
    NOTICE=$(sed -n 's/^notify \([0-9]*\) .*/\1/p' "$NOTICES" | tail -n1)
    e2e_log "finished after $((SECONDS - started)) s; notification $NOTICE; active: $(activation_active_window), zenity $OTHER"
    [ "$(activation_active_window)" = "$OTHER" ] || e2e_fail "zenity's window is not the active one"
    grep -q 'urgent=True' "$NOTICES" || e2e_fail "the task-bar entry did not ask for attention"
}

activation_choose() {
    dbus-send --session --type=method_call --dest=org.freedesktop.Notifications \
        /org/freedesktop/Notifications io.github.ravi.ZovudazTest.Choose "uint32:$NOTICE"
}

# The notification chosen; in the "token" case (the server asks the compositor for a token and
# hands it over), the server's token and the program's activation with it waited for. The
# compositor is named in the failure.
activation_choose_case() {
    local case=$1 compositor=$2 token
    activation_choose
    [ "$case" = token ] || return 0
    activation_wait_line '^(no )?token' 5 || e2e_fail "the server asked for no token"
    token=$(sed -n 's/^token //p' "$NOTICES" | tail -n1)
    [ -n "$token" ] || e2e_fail "$compositor gave the server no token: $(tail -n 3 "$E2E_TMP/fake.log")"
    e2e_wait_for "the program activates with the server's token" 3 grep -Eq \
        "xdg_activation_v1[@#][0-9]+\.activate\(\"$token\"" "$E2E_TMP/app.log"
}

# After the choice, once the main window has the keyboard: the notification withdrawn and the
# task-bar entry's attention cleared, within 3 s.
activation_reminders_withdrawn() {
    activation_wait_line "^close $NOTICE\$" 3 ||
        e2e_fail "the notification was not withdrawn once the window had the keyboard"
    activation_wait_line '^update progress-visible=False urgent=False$' 3 ||
        e2e_fail "the task-bar entry still asks for attention"
}

# After a choice that only marked the main window: the notification stays up (a second's watch
# that it is not withdrawn on the request alone), then the user comes to the window: COMMAND gives
# it the keyboard and waits until it has it.
activation_stays_until_focused() {
    sleep 1 # proves nothing happens: the withdrawal must wait for the keyboard
    grep -q "^close $NOTICE\$" "$NOTICES" && e2e_fail "the notification was withdrawn on the request alone"
    "$@"
}

# The keyboard is the main window's: the key 5, pressed by COMMAND, starts the tea again.
activation_key_starts() {
    local before
    before=$(activation_starts)
    "$@"
    e2e_wait_for "the key did not reach the main window" 3 activation_started_since "$before"
}
activation_starts() {
    grep -c '^update progress=0.0 progress-visible=True$' "$NOTICES" || true
}
activation_started_since() {
    [ "$(activation_starts)" -gt "$1" ] || { tail -n 3 "$NOTICES"; return 1; }
}
