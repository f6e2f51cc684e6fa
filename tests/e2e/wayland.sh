# What the Wayland tests share (sourced after lib.sh): a private headless sway, run as an
# unprivileged user when the tests run as root (sway refuses root), the program on Qt's Wayland
# plugin, another program's window (foot), keys typed with wtype and the window tree read with
# swaymsg.
#
#   wayland_start_sway urgent       # sway's focus_on_window_activation: urgent, smart, focus
#   wayland_start_main_window 1     # the tea set to 1 minute; $E2E_RUN, program started
#   wayland_wait_view "$APP_ID" focused
#   wayland_type "pates"            # into the focused window
#
# Everything started here is stopped by lib.sh's exit trap.

APP_ID=io.github.ravi.Zovudaz
OTHER_ID=zovudaz.test.other
SWAY_PID=""
SWAYSOCK=""

# Starts sway with its own runtime folder and exports WAYLAND_DISPLAY, XDG_RUNTIME_DIR and
# SWAYSOCK for the programs started after it.
#
# With SWAY_ON_XVFB=1 sway runs as a window of the Xvfb instead of headless: keys that xdotool
# presses in that window (SWAY_WINDOW) reach sway by their key codes, as a real keyboard's do,
# and sway types them by the layout that XKB_DEFAULT_LAYOUT and XKB_DEFAULT_VARIANT name (wtype
# uploads a keymap of its own, whose key codes are no keyboard's).
SWAY_ON_XVFB=${SWAY_ON_XVFB:-0}
SWAY_WINDOW=""
wayland_start_sway() {
    local policy=${1:-urgent}
    e2e_require sway swaymsg foot wtype "$PY"
    [ -n "${ZOVUDAZ_WAYLAND_TOKEN:-}" ] || e2e_skip "built without the Wayland parts"
    local runtime="$E2E_TMP/sway-runtime" config="$E2E_TMP/sway.config"
    local backend=(WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1) output=HEADLESS-1
    if [ "$SWAY_ON_XVFB" = 1 ]; then
        backend=(WLR_BACKENDS=x11 DISPLAY="$DISPLAY")
        output=X11-1
    fi
    local as=()
    mkdir -p "$runtime"
    if [ "$(id -u)" -eq 0 ]; then
        # sway runs as nobody: its folder is its own, its configuration readable.
        chmod 755 "$E2E_TMP"
        chown nobody "$runtime"
        as=(runuser -u nobody --)
    fi
    chmod 700 "$runtime"
    cat >"$config" <<EOF
output $output resolution 1024x768
xwayland disable
focus_on_window_activation $policy
default_border normal
EOF
    chmod 644 "$config"
    "${as[@]}" env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
        "${backend[@]}" WLR_RENDERER=pixman \
        ${XKB_DEFAULT_LAYOUT:+XKB_DEFAULT_LAYOUT="$XKB_DEFAULT_LAYOUT"} \
        ${XKB_DEFAULT_VARIANT:+XKB_DEFAULT_VARIANT="$XKB_DEFAULT_VARIANT"} \
        sway ${E2E_SWAY_DEBUG:+-d} -c "$config" >"$E2E_TMP/sway.log" 2>&1 &
    SWAY_PID=$!
    E2E_EXTRA_PIDS+=("$SWAY_PID")
    local i socket=""
    for i in $(seq 1 100); do
        socket=$(find "$runtime" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' -printf '%f\n' 2>/dev/null | head -n1)
        SWAYSOCK=$(find "$runtime" -maxdepth 1 -name 'sway-ipc.*.sock' 2>/dev/null | head -n1)
        [ -n "$socket" ] && [ -n "$SWAYSOCK" ] && swaymsg -s "$SWAYSOCK" -t get_version >/dev/null 2>&1 && break
        kill -0 "$SWAY_PID" 2>/dev/null || e2e_fail "sway did not start: $(cat "$E2E_TMP/sway.log")"
        sleep 0.1
    done
    [ -n "$socket" ] || e2e_fail "sway made no Wayland socket: $(cat "$E2E_TMP/sway.log")"
    if [ "$SWAY_ON_XVFB" = 1 ]; then
        # sway's output: the one window on the Xvfb, which takes the keyboard.
        SWAY_WINDOW=$(xdotool search --maxdepth 1 --onlyvisible --name '' 2>/dev/null | head -n1)
        [ -n "$SWAY_WINDOW" ] || e2e_fail "sway shows no window on the Xvfb: $(cat "$E2E_TMP/sway.log")"
        xdotool windowfocus --sync "$SWAY_WINDOW"
    fi
    # The programs keep their own runtime folder and name sway's socket by its path.
    export WAYLAND_DISPLAY=$runtime/$socket SWAYSOCK
    export QT_QPA_PLATFORM=wayland
    unset DISPLAY
    e2e_log "sway $(swaymsg -t get_version -r | "$PY" -c 'import json,sys; print(json.load(sys.stdin)["human_readable"])') on $WAYLAND_DISPLAY ($policy)"
}

# Prints "focused urgent width height" for the view with the given app_id (True/False each, then
# the size of its own surface, what sway's frame holds), or nothing.
wayland_node() {
    swaymsg -t get_tree -r | "$PY" -c '
import json, sys
def walk(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)
for node in walk(json.load(sys.stdin)):
    if node.get("app_id") == sys.argv[1]:
        print(node["focused"], node["urgent"], node["geometry"]["width"], node["geometry"]["height"])
        break
' "$1"
}

# Prints "focused urgent" (True/False each) for the view, or nothing.
wayland_view() {
    wayland_node "$1" | cut -d' ' -f1,2
}

# Prints "width height" of the view's own surface, or nothing.
wayland_view_size() {
    wayland_node "$1" | cut -d' ' -f3,4
}

# Waits until the view is in the state (focused, urgent, "focused|urgent" or mapped); status 1
# after the timeout (seconds).
wayland_wait_view() {
    local app=$1 want=$2 timeout=${3:-10} i focused urgent
    for i in $(seq 1 $((timeout * 20))); do
        read -r focused urgent < <(wayland_view "$app"; echo) || true
        if [ -n "$focused" ]; then
            case "$want" in
            mapped) return 0 ;;
            focused) [ "$focused" = True ] && return 0 ;;
            urgent) [ "$urgent" = True ] && return 0 ;;
            "focused|urgent") [ "$focused" = True ] || [ "$urgent" = True ] && return 0 ;;
            esac
        fi
        if [ -n "$E2E_APP_PID" ] && ! kill -0 "$E2E_APP_PID" 2>/dev/null; then
            e2e_fail "the program ended"
        fi
        sleep 0.05
    done
    return 1
}

# Types into the focused window; wtype waits a little first, for the compositor to take its
# keyboard.
wayland_type() {
    wtype -s 300 "$@"
}

# The program on Qt's Wayland plugin, with the tea set to the given minutes, its main window
# mapped and focused.
wayland_start_main_window() {
    e2e_start_on_wayland "${1:-1}"
    wayland_wait_view "$APP_ID" focused 20 ||
        e2e_fail "the main window is not mapped and focused: $(swaymsg -t get_tree)"
}

# Another program's window, which takes the keyboard when it comes up.
wayland_start_other() {
    HOME="$E2E_TMP" foot --app-id "$OTHER_ID" --title Autre cat >>"$E2E_TMP/foot.log" 2>&1 &
    E2E_EXTRA_PIDS+=("$!")
    wayland_wait_view "$OTHER_ID" focused 20 || e2e_fail "foot's window did not come up focused"
}

# The tea (key 5) started in the main window, then the other window up and typed into; waits for
# the finish's notification (id in NOTICE) and types on past it.
wayland_finish_elsewhere() {
    wayland_start_main_window 1
    wayland_type 5
    activation_wait_line '^update progress=0.0 progress-visible=True$' 5 ||
        e2e_fail "the key did not start the countdown: $(cat "$NOTICES")"
    local started=$SECONDS
    wayland_start_other
    wayland_type "riz"
    activation_wait_line '^notify [0-9]+ ' 75 || e2e_fail "no notification at the finish"
    FINISHED=$SECONDS
    NOTICE=$(sed -n 's/^notify \([0-9]*\) .*/\1/p' "$NOTICES" | tail -n1)
    e2e_log "finished after $((FINISHED - started)) s; notification $NOTICE"
}

# After a choice that left the main window marked but not focused: the notification stays up,
# then the user comes to the window, which takes the keyboard. Nothing to do when the window
# already has it.
wayland_reminders_wait_for_focus() {
    local focused urgent
    read -r focused urgent < <(wayland_view "$APP_ID")
    [ "$focused" = False ] || return 0
    activation_stays_until_focused wayland_focus_main
}
wayland_focus_main() {
    swaymsg "[app_id=\"$APP_ID\"] focus" >/dev/null
    wayland_wait_view "$APP_ID" focused 3 || e2e_fail "the window did not take the focus"
}
