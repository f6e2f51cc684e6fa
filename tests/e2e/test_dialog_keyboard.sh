#!/usr/bin/env bash
# A dialog that hides gives the keyboard back to the main window, under window managers and
# compositors that would give it elsewhere: another program's window (zenity on X11, foot on
# Wayland) is up first, the program's main window then takes the keyboard, the key 8 opens
# "Temps Maxi", and Escape closes it; within 3 s the main window has the keyboard, as its window
# manager says (openbox: the root's _NET_ACTIVE_WINDOW; mutter, nested in the Xvfb: its debug
# log; sway: its tree). Under openbox, whose frame draws a minimise button on dialogs, the dialog
# minimised (xdotool windowminimize) comes back, active, when the key 8 chooses it again.
# ctest cases: openbox mutter sway
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"
source "$(dirname "$0")/mutter.sh"
source "$(dirname "$0")/wayland.sh"

case=${1:?which window manager: openbox, mutter or sway}
DIALOG='Temps Maxi'
e2e_init

# X11: the window whose title is TITLE is the active one, as openbox says; the window is mapped
# (not minimised).
x11_active() {
    local title
    title=$(xdotool getactivewindow getwindowname 2>/dev/null)
    [ "$title" = "$1" ] || { echo "the active window is \"$title\""; return 1; }
}
x11_shown() {
    [ -n "$(e2e_find_windows "$1")" ] || { echo "$1 is not on screen"; return 1; }
}

# sway: the focused view's title.
sway_focused_title() {
    swaymsg -t get_tree -r | "$PY" -c '
import json, sys
def walk(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)
print(next((n.get("name") or "" for n in walk(json.load(sys.stdin)) if n.get("focused") and n.get("type") in ("con", "floating_con")), ""))
'
}
sway_focused() {
    local title
    title=$(sway_focused_title)
    [ "$title" = "$1" ] || { echo "sway's focus is on \"$title\""; return 1; }
}

case "$case" in
openbox)
    e2e_require openbox zenity xdotool
    activation_start_wm openbox
    zenity --entry --title=Autre --text="Autre chose" >>"$E2E_TMP/zenity.log" 2>&1 &
    E2E_EXTRA_PIDS+=("$!")
    other=$(e2e_wait_window Autre)
    xdotool windowmove --sync "$other" 20 20
    e2e_wait_for "zenity has the keyboard" 10 x11_active Autre
    e2e_start_main_window
    e2e_wait_for "the main window has the keyboard" 10 x11_active "$MAIN"
    xdotool key 8
    dialog=$(e2e_wait_window "$DIALOG")
    e2e_wait_for "$DIALOG has the keyboard" 10 x11_active "$DIALOG"
    xdotool key Escape
    e2e_wait_window_gone "$DIALOG"
    e2e_wait_for "the main window has the keyboard back" 3 x11_active "$MAIN"
    # Minimised by the window manager, chosen again: restored, active.
    xdotool key 8
    e2e_wait_for "$DIALOG has the keyboard" 10 x11_active "$DIALOG"
    xdotool windowminimize --sync "$dialog"
    e2e_wait_for "the main window has the keyboard" 10 x11_active "$MAIN"
    xprop -id "$dialog" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN || e2e_fail "the dialog is not minimised"
    xdotool key 8
    e2e_wait_for "the minimised dialog comes back" 3 x11_shown "$DIALOG"
    e2e_wait_for "the dialog that came back has the keyboard" 3 x11_active "$DIALOG"
    result="openbox: Escape gave the keyboard to the main window; the minimised dialog came back"
    ;;
mutter)
    command -v mutter >/dev/null || e2e_skip "no mutter here (scripts/install-deps.sh test installs it)"
    e2e_require foot
    mutter_start_logged
    HOME="$E2E_TMP" foot --app-id zovudaz.test.other --title Autre cat >>"$E2E_TMP/foot.log" 2>&1 &
    E2E_EXTRA_PIDS+=("$!")
    some_focus() { [ -n "$(mutter_last_focus)" ] || { echo "no focus yet"; return 1; }; }
    e2e_wait_for "foot takes the keyboard" 20 some_focus
    OTHER_W=$(mutter_last_focus)
    mutter_start_main_window
    e2e_wait_for "the main window takes the keyboard" 20 mutter_focus_elsewhere "$OTHER_W"
    MAIN_W=$(mutter_last_focus)
    focus_on_third() {
        local last
        last=$(mutter_last_focus)
        [ -n "$last" ] && [ "$last" != "$MAIN_W" ] && [ "$last" != "$OTHER_W" ] || { echo "the focus is on ${last:-nothing}"; return 1; }
    }
    xdotool key 8
    e2e_wait_for "$DIALOG takes the keyboard" 20 focus_on_third
    DIALOG_W=$(mutter_last_focus)
    from=$(mutter_log_lines)
    mutter_key Escape
    e2e_wait_for "the main window ($MAIN_W) has the keyboard back, not foot ($OTHER_W)" 3 mutter_focused "$MAIN_W" "$from"
    result="$MUTTER_VERSION: Escape gave the keyboard to the main window ($MAIN_W), not foot ($OTHER_W)"
    ;;
sway)
    wayland_start_sway
    wayland_start_other
    wayland_start_main_window
    e2e_wait_for "the main window has the keyboard" 10 sway_focused "$MAIN"
    wayland_type 8
    e2e_wait_for "$DIALOG has the keyboard" 10 sway_focused "$DIALOG"
    wayland_type -k Escape
    e2e_wait_for "the main window has the keyboard back" 3 sway_focused "$MAIN"
    result="sway: Escape gave the keyboard to the main window"
    ;;
*)
    e2e_fail "no such case: $case"
    ;;
esac
e2e_app_running || e2e_fail "the program ended"
e2e_pass "$result"
