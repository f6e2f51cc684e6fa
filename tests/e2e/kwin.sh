# What the kwin tests share (sourced after lib.sh and activation.sh): a private kwin_wayland on a
# virtual output, on the session bus of the fake notification server, the program on Qt's
# Wayland plugin, another program's window (zenity), keys pressed through kwin's fake input
# (tests/e2e/kwin_input.py) and the windows' state read with kwin's scripting over D-Bus.
#
#   kwin_start                      # skips where kwin_wayland is not installed or cannot run;
#                                   # then activation_start_bus, and kwin on that bus
#   kwin_start_main_window 1        # the tea set to 1 minute; $E2E_RUN, the window active
#   kwin_key 6                      # Linux key codes, to the active window (6: "5")
#   kwin_wait_view "$APP_ID" attention 3
#   kwin_activate "$APP_ID"         # as from the task bar
#
# kwin runs as the test's user, with its own home for its configuration; everything started here
# is stopped by lib.sh's exit trap. E2E_KWIN_DEBUG=1 keeps kwin's debug output in kwin.log.

APP_ID=io.github.ravi.Zovudaz
KWIN_PID=""

# Starts the session bus with the fake notification server (activation_start_bus, given the
# arguments), then kwin, and exports WAYLAND_DISPLAY and QT_QPA_PLATFORM for the programs started
# after it.
#
# Debian gives kwin_wayland the file capability cap_sys_resource. Where the bounding set lacks
# it (a container that drops it, as some do) the kernel refuses to run the file at all
# ("Operation not permitted"), for root and every other user alike. The capabilities of a file
# on a nosuid mount are ignored, so there kwin is started, as root, in a private mount namespace
# where the file alone is bound onto itself nosuid: nothing outside the namespace changes. A user
# namespace would get past the refusal too (its bounding set is full), but kwin inside one cannot
# read its clients' /proc/PID/exe, so it knows no client's program and offers none of them the
# fake input.
kwin_start() {
    command -v kwin_wayland >/dev/null || e2e_skip "kwin_wayland is not installed"
    e2e_require zenity gdbus "$PY"
    [ -n "${ZOVUDAZ_WAYLAND_TOKEN:-}" ] || e2e_skip "built without the Wayland parts"
    local kwin
    kwin=$(command -v kwin_wayland)
    local run=("$kwin")
    if ! "$kwin" --version >/dev/null 2>&1; then
        if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
            e2e_skip "kwin_wayland cannot run here (its file capabilities, $(getcap "$kwin" 2>/dev/null), lie outside the bounding set) and the test is not root"
        fi
        # shellcheck disable=SC2016 # expanded by the inner shell
        run=(unshare --mount --propagation private -- sh -c \
            'mount --bind "$0" "$0" && mount -o remount,bind,nosuid "$0" && exec "$0" "$@"' "$kwin")
    fi
    local home="$E2E_TMP/kwin-home" socket=kwin-zovudaz
    # The server's token helper, started by the server, names kwin's socket too.
    export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$socket
    activation_start_bus "$@"
    mkdir -p "$home"
    # The fake input is offered only to the programs whose desktop entry names it, unless the
    # permission checks are off: the tests' own client has no entry.
    env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
        XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
        DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" LC_ALL=C.UTF-8 \
        KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
        ${E2E_KWIN_DEBUG:+QT_LOGGING_RULES=kwin_*.debug=true} \
        "${run[@]}" --virtual --width 1024 --height 768 --socket "$socket" \
        --no-lockscreen --no-global-shortcuts --no-kactivities >"$E2E_TMP/kwin.log" 2>&1 &
    KWIN_PID=$!
    E2E_EXTRA_PIDS+=("$KWIN_PID")
    # Ready once its socket is there and its scripting answers on the bus.
    e2e_wait_for "kwin_wayland starts ($(tail -n 5 "$E2E_TMP/kwin.log" 2>/dev/null))" 30 kwin_ready "$socket"
    export QT_QPA_PLATFORM=wayland GDK_BACKEND=wayland
    unset DISPLAY
    e2e_log "$("$kwin" --version 2>/dev/null || "${run[@]}" --version 2>/dev/null) on $WAYLAND_DISPLAY"
}

kwin_ready() {
    kill -0 "$KWIN_PID" 2>/dev/null || { echo "kwin_wayland ended: $(cat "$E2E_TMP/kwin.log")"; return 1; }
    [ -S "$XDG_RUNTIME_DIR/$1" ] || { echo "no socket yet"; return 1; }
    gdbus introspect --session --dest org.kde.KWin --object-path /Scripting >/dev/null 2>&1 ||
        { echo "no scripting on the bus yet"; return 1; }
}

# Runs a kwin script (JavaScript, its text on stdin) and prints what it printed, a line each.
# kwin prints a script's lines on its standard error, "js: " before each; every script's lines
# carry a tag of their own, and the script's last line says it has run.
kwin_script() {
    # Called from subshells too: the tag is the time and the shell's own process.
    local tag="zovudaz-${EPOCHREALTIME//[!0-9]/}-$BASHPID"
    local file="$E2E_TMP/kwin-script-$tag.js"
    {
        printf 'function say(line) { print("%s " + line); }\n' "$tag"
        cat
        printf 'say("end");\n'
    } >"$file"
    gdbus call --session --dest org.kde.KWin --object-path /Scripting \
        --method org.kde.kwin.Scripting.loadScript "$file" "$tag" >/dev/null &&
        gdbus call --session --dest org.kde.KWin --object-path /Scripting \
            --method org.kde.kwin.Scripting.start >/dev/null || return 1
    local said
    said=$(e2e_wait_until 5 grep -q "^js: $tag end\$" "$E2E_TMP/kwin.log")
    gdbus call --session --dest org.kde.KWin --object-path /Scripting \
        --method org.kde.kwin.Scripting.unloadScript "$tag" >/dev/null || true
    [ -z "$said" ] || { echo "kwin ran no script: $said" >&2; return 1; }
    sed -n "s/^js: $tag //p" "$E2E_TMP/kwin.log" | { grep -vx end || true; }
}

# Prints "active attention" (true/false each) for the window of the given app id, or nothing.
kwin_view() {
    kwin_script <<EOF | sed -n "s/^\(true\|false\) \(true\|false\) $1\$/\1 \2/p" | head -n1
var clients = workspace.clientList();
for (var i = 0; i < clients.length; i++) {
    var c = clients[i];
    say(c.active + " " + c.demandsAttention + " " + c.resourceClass);
}
EOF
}

# Whether the window is in the state (active, attention, "active|attention" or mapped); for
# e2e_wait_until.
kwin_view_is() {
    local app=$1 want=$2 active attention
    read -r active attention < <(kwin_view "$app"; echo) || true
    case "$want" in
    mapped) [ -n "$active" ] && return 0 ;;
    active) [ "$active" = true ] && return 0 ;;
    attention) [ "$attention" = true ] && return 0 ;;
    "active|attention") [ "$active" = true ] || [ "$attention" = true ] && return 0 ;;
    esac
    echo "$app: ${active:-no window} ${attention}"
    return 1
}

# Waits until the window is in the state; status 1 after the timeout (seconds), having said what
# there was.
kwin_wait_view() {
    e2e_wait_until "${3:-10}" kwin_view_is "$1" "$2"
}

# Makes a window the active one, as the user does from the task bar.
kwin_activate() {
    kwin_script <<EOF >/dev/null
var clients = workspace.clientList();
for (var i = 0; i < clients.length; i++) {
    if (clients[i].resourceClass == "$1") {
        workspace.activeClient = clients[i];
    }
}
EOF
}

# Clears the window's mark, as if the user had seen it.
kwin_clear_attention() {
    kwin_script <<EOF >/dev/null
var clients = workspace.clientList();
for (var i = 0; i < clients.length; i++) {
    if (clients[i].resourceClass == "$1") {
        clients[i].demandsAttention = false;
    }
}
EOF
}

# Presses and releases keys (Linux key codes) in the active window.
kwin_key() {
    WAYLAND_DISPLAY=$WAYLAND_DISPLAY "$PY" "$ZOVUDAZ_SOURCE_DIR/tests/e2e/kwin_input.py" key "$@"
}

# The program on Qt's Wayland plugin, with the tea set to the given minutes, its main window
# mapped and active.
kwin_start_main_window() {
    e2e_start_on_wayland "${1:-1}"
    local said
    said=$(kwin_wait_view "$APP_ID" active 20) || e2e_fail "the main window is not mapped and active: $said"
}

# Another program's window (zenity's entry), made the active one as from the task bar: kwin
# may leave a new window behind when it prevents focus stealing.
kwin_start_other() {
    zenity --entry --title=Autre --text="Autre chose" >>"$E2E_TMP/zenity.log" 2>&1 &
    E2E_EXTRA_PIDS+=("$!")
    local said
    said=$(kwin_wait_view zenity mapped 20) || e2e_fail "zenity's window did not come up: $said"
    kwin_activate zenity
    said=$(kwin_wait_view zenity active 5) || e2e_fail "zenity's window is not the active one: $said"
}

# The tea (key 5) started in the main window, then the other window up and typed into; waits for
# the finish's notification (id in NOTICE; FINISHED, when it came, in microseconds).
kwin_finish_elsewhere() {
    kwin_start_main_window 1
    kwin_key 6 # "5": the tea
    activation_wait_line '^update progress=0.0 progress-visible=True$' 5 ||
        e2e_fail "the key did not start the countdown: $(cat "$NOTICES")"
    local started=$SECONDS
    kwin_start_other
    kwin_key 19 23 44 # "riz"
    activation_wait_line '^notify [0-9]+ ' 75 || e2e_fail "no notification at the finish"
    FINISHED=${EPOCHREALTIME//[!0-9]/}
    NOTICE=$(sed -n 's/^notify \([0-9]*\) .*/\1/p' "$NOTICES" | tail -n1)
    e2e_log "finished after $((SECONDS - started)) s; notification $NOTICE"
}

# The user comes to the main window from the task bar; waits until it is the active one.
kwin_focus_main() {
    kwin_activate "$APP_ID"
    local said
    said=$(kwin_wait_view "$APP_ID" active 3) || e2e_fail "the window did not become active: $said"
}
