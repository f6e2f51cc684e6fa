# What the tests on GNOME Shell share (sourced after lib.sh and activation.sh): the real shell,
# nested in the test's Xvfb as a Wayland compositor, with its own notification server; a watch
# on its session bus that logs what the program and the shell say to each other
# (tests/e2e/notices_watch.py, in $NOTICES); the shell's state read with its Eval, which a small
# extension of the test's own opens; the program on Qt's Wayland plugin there, and another
# program's window (foot). Pointer and keys go through xdotool to the Xvfb, whose input the
# nested shell takes.
#
#   gnome_start                  # skips where gnome-shell is not installed
#   gnome_eval 'global.display.focus_window?.get_wm_class()'
#   gnome_finish_elsewhere       # the tea at one minute finishes while foot has the keyboard
#   gnome_click_banner           # the user clicks the notification's banner
#
# Places are in the nested output's coordinates. Everything started here is stopped by lib.sh's
# exit trap.

GNOME_WIDTH=1280
GNOME_HEIGHT=800
GNOME_PID=""
GNOME_XID=""
GNOME_VERSION=""
GNOME_EXTENSION=zovudaz-test@ravi.github.io
APP_ID=io.github.ravi.Zovudaz
OTHER_ID=zovudaz.test.other

# Starts the shell and exports WAYLAND_DISPLAY and QT_QPA_PLATFORM for the programs started after
# it, and DBUS_SESSION_BUS_ADDRESS: the program and the shell share a session bus, as on a
# desktop. The shell gets:
# - a system bus of its own (a dbus-daemon of type system on a socket of the test's), on which it
#   finds none of the services it would like and goes without them, and a session bus;
# - a home of its own with its settings in a key file there (the test's extension enabled), its
#   own runtime folder and a name for its socket;
# - the nested output's size (MUTTER_DEBUG_DUMMY_MODE_SPECS), fixed so that places are known.
# Needs an Xvfb larger than the output (E2E_SCREEN).
gnome_start() {
    command -v gnome-shell >/dev/null || e2e_skip "gnome-shell is not installed (scripts/install-deps.sh test installs it)"
    [ -n "${ZOVUDAZ_WAYLAND_TOKEN:-}" ] || e2e_skip "built without the Wayland parts"
    # The shell's notification service is a gjs script.
    e2e_require dbus-daemon gdbus gjs foot "$PY"
    GNOME_VERSION=$(gnome-shell --version | sed -n 's/^GNOME Shell \([0-9.]*\).*/\1/p')
    local major=${GNOME_VERSION%%.*}
    local runtime="$E2E_TMP/gnome-runtime" home="$E2E_TMP/gnome-home" socket=zovudaz-gnome
    mkdir -m 700 "$runtime" "$home"
    local config="$E2E_TMP/system-bus.conf" bus bus_pid system system_pid
    cat >"$config" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$E2E_TMP/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
EOF
    { read -r system && read -r system_pid; } < <(dbus-daemon --config-file="$config" --fork --print-address=1 --print-pid=1)
    { read -r bus && read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    E2E_EXTRA_PIDS+=("$bus_pid" "$system_pid")
    export DBUS_SESSION_BUS_ADDRESS=$bus

    # The extension opens the shell's Eval (unsafe mode), for the test alone.
    local extension="$home/.local/share/gnome-shell/extensions/$GNOME_EXTENSION"
    mkdir -p "$extension" "$home/.config/glib-2.0/settings"
    printf '{"uuid": "%s", "name": "Zovudaz tests", "description": "Opens Eval", "shell-version": ["%s"]}\n' \
        "$GNOME_EXTENSION" "$major" >"$extension/metadata.json"
    if [ "$major" -ge 45 ]; then
        cat >"$extension/extension.js" <<'EOF'
export default class {
    enable() { global.context.unsafe_mode = true; }
    disable() { global.context.unsafe_mode = false; }
}
EOF
    else
        cat >"$extension/extension.js" <<'EOF'
function init() {
    return {
        enable() { global.context.unsafe_mode = true; },
        disable() { global.context.unsafe_mode = false; },
    };
}
EOF
    fi
    cat >"$home/.config/glib-2.0/settings/keyfile" <<EOF
[org/gnome/shell]
enabled-extensions=['$GNOME_EXTENSION']
welcome-dialog-last-shown-version='999'
EOF

    NOTICES="$E2E_TMP/notices.log"
    : >"$NOTICES"
    "$PY" "$ZOVUDAZ_SOURCE_DIR/tests/e2e/notices_watch.py" "$NOTICES" >>"$E2E_TMP/watch.log" 2>&1 &
    E2E_EXTRA_PIDS+=("$!")
    activation_wait_line '^ready$' 10 || e2e_fail "the bus watch did not start: $(cat "$E2E_TMP/watch.log")"

    local started=${EPOCHREALTIME//[!0-9]/}
    env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$runtime" \
        DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$bus" DBUS_SYSTEM_BUS_ADDRESS="$system" \
        GSETTINGS_BACKEND=keyfile LC_ALL=C.UTF-8 \
        MUTTER_DEBUG_DUMMY_MODE_SPECS="${GNOME_WIDTH}x$GNOME_HEIGHT" \
        gnome-shell --nested --wayland --wayland-display="$socket" >"$E2E_TMP/gnome.log" 2>&1 &
    GNOME_PID=$!
    E2E_EXTRA_PIDS=("$GNOME_PID" "${E2E_EXTRA_PIDS[@]}") # the shell stopped before its buses
    e2e_wait_for "gnome-shell's socket and its Eval" 60 gnome_up "$runtime/$socket"
    GNOME_XID=$(xdotool search --onlyvisible --pid "$GNOME_PID" | head -n1)
    export WAYLAND_DISPLAY=$runtime/$socket QT_QPA_PLATFORM=wayland
    # The shell starts in its overview, and a root session greets the user with notices of its
    # own, which would hold the banner's place.
    e2e_wait_for "the shell is started" 20 gnome_eval_is 'Main.layoutManager._startingUp' false
    gnome_eval 'Main.overview.hide(); true' >/dev/null
    e2e_wait_for "the shell leaves its overview" 10 gnome_eval_is 'Main.overview.visible' false
    gnome_clear_notices
    e2e_log "GNOME Shell $GNOME_VERSION on $WAYLAND_DISPLAY, window $GNOME_XID," \
        "up in $(((${EPOCHREALTIME//[!0-9]/} - started) / 1000)) ms"
}

gnome_up() {
    kill -0 "$GNOME_PID" 2>/dev/null || { echo "gnome-shell ended: $(tail -n 20 "$E2E_TMP/gnome.log")"; return 1; }
    [ -S "$1" ] || { echo "no socket $1"; return 1; }
    [ -n "$(xdotool search --onlyvisible --pid "$GNOME_PID" 2>/dev/null)" ] || { echo "no window"; return 1; }
    [ "$(gnome_eval 'true' 2>&1)" = true ] || { echo "Eval does not answer"; return 1; }
}

# Runs JavaScript in the shell and prints its value (a string's without its quotes); status 1
# when the shell refused it or it failed.
gnome_eval() {
    local said
    said=$(gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Eval "$1" 2>&1) || { echo "$said"; return 1; }
    "$PY" -c '
import ast, json, re, sys
# The answer in the text form of GVariant: a boolean and a quoted string.
match = re.match(r"^\((true|false), (.*)\)$", sys.argv[1].strip(), re.S)
ok, value = match.group(1) == "true", ast.literal_eval(match.group(2))
if not ok:
    print(value)
    sys.exit(1)
try:
    value = json.loads(value)
except ValueError:
    pass
print(value if not isinstance(value, bool) else str(value).lower())
' "$said"
}

# Conditions for e2e_wait_for: the expression's value is VALUE.
gnome_eval_is() {
    local value
    value=$(gnome_eval "$1" 2>&1) || { echo "$value"; return 1; }
    [ "$value" = "$2" ] || { echo "$1 is $value"; return 1; }
}

# The app id of the window with the keyboard (empty for none).
gnome_focus() {
    gnome_eval 'global.display.focus_window ? global.display.focus_window.get_wm_class() : ""'
}
gnome_focused() {
    local focus
    focus=$(gnome_focus 2>&1)
    [ "$focus" = "$1" ] || { echo "the keyboard is with ${focus:-nothing}"; return 1; }
}
gnome_mapped() {
    gnome_eval_is "global.get_window_actors().some(a => a.meta_window.get_wm_class() === '$1')" true
}

# Prints "X Y W H", the frame of the window of the given app id.
gnome_window_box() {
    gnome_eval "(() => { const w = global.get_window_actors().map(a => a.meta_window).find(w => w.get_wm_class() === '$1'); const r = w.get_frame_rect(); return [r.x, r.y, r.width, r.height].join(' '); })()"
}

# Whether the shell asks the user's attention for the window (its "is ready" notice, or the
# window's mark).
gnome_attention() {
    gnome_eval "(() => { const w = global.get_window_actors().map(a => a.meta_window).find(w => w.get_wm_class() === '$1'); return w.demands_attention || w.urgent; })()"
}

# The notifications the shell shows, "TITLE: BODY", with " | " between them; with "ours", only
# those of the program: its own, and the shell's notice that its window asks for attention.
gnome_notifications() {
    local filter='true'
    [ "${1:-}" != ours ] || filter='/Zovudaz|prêt/.test(text)'
    gnome_eval "Main.messageTray.getSources().flatMap(s => s.notifications.map(n =>
        n.title + ': ' + (n.bannerBodyText ?? n.body))).filter(text => $filter).join(' | ')"
}

# Conditions for e2e_wait_for: the shell shows the finish's notification; shows none of the
# program's.
gnome_shows_notification() {
    local shown
    shown=$(gnome_notifications 2>&1)
    [[ $shown == *"C'est prêt !: "* ]] || { echo "the shell shows: ${shown:-nothing}"; return 1; }
}
gnome_no_notification() {
    local shown
    shown=$(gnome_notifications ours 2>&1)
    [ -z "$shown" ] || { echo "the shell still shows: $shown"; return 1; }
}

# Clears the notices the shell greets a session with (a root session's, the screen lock's),
# which would hold the banner's place.
gnome_clear_notices() {
    gnome_eval 'Main.messageTray.getSources().forEach(s => s.destroy()); true' >/dev/null
}

# Prints "X Y W H" of the finish's banner on the output once it is fully shown, in the same place in two
# readings; status 1 while there is none.
gnome_banner_box() {
    local js="(() => { const b = Main.messageTray._bannerBin; const n = Main.messageTray._notification;
        if (!n || Main.messageTray._notificationState !== 2 || !/prêt/.test(n.title)) return '';
        const [x, y] = b.get_transformed_position(); const [w, h] = b.get_transformed_size();
        return [x, y, w, h].map(Math.round).join(' '); })()"
    local first second
    first=$(gnome_eval "$js") && [ -n "$first" ] || { echo "no banner shown"; return 1; }
    sleep 0.1 # two readings apart in time
    second=$(gnome_eval "$js")
    [ "$first" = "$second" ] || { echo "the banner still moves: $first, then $second"; return 1; }
    echo "$second"
}

# A click at a place of the nested output.
gnome_click() {
    xdotool mousemove --window "$GNOME_XID" "$1" "$2"
    sleep 0.1 # the move and the press seen apart, as a hand makes them
    xdotool click 1
}

# The user clicks the notification's banner: its summary line, clear of its buttons.
gnome_click_banner() {
    local said x y w h
    said=$(e2e_wait_until 10 gnome_banner_box) || e2e_fail "no banner to click: $said"
    read -r x y w h < <(gnome_banner_box)
    gnome_click $((x + w / 2)) $((y + h / 3))
}

# The program on the shell with the tea at one minute, started with the key 5 once its window
# has the keyboard; then another program (foot) comes up, takes the keyboard, and the user types
# there; waits for the finish's notification (id in NOTICE; STARTED, when the key was pressed,
# in microseconds).
gnome_finish_elsewhere() {
    gnome_clear_notices
    e2e_start_on_wayland 1
    e2e_wait_for "the main window has the keyboard" 20 gnome_focused "$APP_ID"
    xdotool key 5
    STARTED=${EPOCHREALTIME//[!0-9]/}
    activation_wait_line '^update progress=0.0 progress-visible=True$' 5 ||
        e2e_fail "the key did not start the countdown: $(cat "$NOTICES")"
    HOME="$E2E_TMP" foot --app-id "$OTHER_ID" --title Autre cat >>"$E2E_TMP/foot.log" 2>&1 &
    E2E_EXTRA_PIDS+=("$!")
    e2e_wait_for "foot takes the keyboard" 20 gnome_focused "$OTHER_ID"
    xdotool type --delay 50 riz
    activation_wait_line '^notify [0-9]+ ' 75 || e2e_fail "no notification at the finish"
    NOTICE=$(sed -n 's/^notify \([0-9]*\) .*/\1/p' "$NOTICES" | tail -n1)
    e2e_wait_for "the shell shows the notification" 3 gnome_shows_notification
    e2e_log "the shell shows: $(gnome_notifications); the main window asks for attention: $(gnome_attention "$APP_ID")"
    e2e_log "finished $(((${EPOCHREALTIME//[!0-9]/} - STARTED) / 1000)) ms after the key; notification $NOTICE"
}
