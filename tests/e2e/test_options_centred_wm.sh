#!/usr/bin/env bash
# Under real window managers, each framing its windows in its own way: the main window comes up
# with the centre of its frame within 3 pixels of the centre of the screen's work area (the root's
# _NET_WORKAREA, or the whole screen), and Options, opened from the keyboard (Alt+F, then O),
# with the centre of its frame within 3 pixels of the centre of the main window's frame, the
# frames as the window manager tells them (_NET_FRAME_EXTENTS). fluxbox always; openbox and
# metacity where they are installed.
source "$(dirname "$0")/lib.sh"

e2e_require fluxbox xprop xwininfo
e2e_init
export HOME="$E2E_TMP/home" # fluxbox writes its first settings there
mkdir -p "$HOME"

# "LEFT RIGHT TOP BOTTOM" of a window's frame, as its window manager says.
extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)$/\1 \2 \3 \4/p'
}

# Waits for a window's frame extents; prints them.
wait_extents() {
    local i found
    for i in $(seq 1 100); do
        found=$(extents "$1")
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
    e2e_fail "$wm set no _NET_FRAME_EXTENTS on window $1"
}

# "X Y WIDTH HEIGHT" of a window's client area on the screen. xwininfo's absolute place:
# xdotool's adds the client's offset in its frame once more under openbox.
client_geometry() {
    xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left [XY]: *\(-\?[0-9]*\)$/\1/p; s/^ *\(Width\|Height\): *\([0-9]*\)$/\2/p' | tr '\n' ' '
    echo
}

# "X Y" of the centre of a window's frame, doubled (so that it stays a whole number).
frame_centre2() {
    local id=$1 x y w h l r t b
    read -r x y w h < <(client_geometry "$id")
    read -r l r t b < <(wait_extents "$id")
    echo $((2 * (x - l) + w + l + r)) $((2 * (y - t) + h + t + b))
}

# "X Y" of the centre of the work area, doubled.
workarea_centre2() {
    local x y w h
    read -r x y w h < <(xprop -root -notype _NET_WORKAREA 2>/dev/null |
        sed -n 's/.* = \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\).*/\1 \2 \3 \4/p')
    if [ -z "$w" ]; then
        x=0 y=0
        read -r w h < <(xdotool getdisplaygeometry)
    fi
    echo $((2 * x + w)) $((2 * y + h))
}

start_wm() {
    case "$wm" in
    fluxbox) fluxbox >>"$E2E_TMP/wm.log" 2>&1 & ;;
    openbox) openbox >>"$E2E_TMP/wm.log" 2>&1 & ;;
    metacity) metacity --sm-disable --no-composite >>"$E2E_TMP/wm.log" 2>&1 & ;;
    esac
    wm_pid=$!
    E2E_EXTRA_PIDS+=("$wm_pid")
    local i check
    for i in $(seq 1 100); do
        check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
        if [ -n "$check" ] && xprop -id "$check" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "the window manager $wm did not start: $(cat "$E2E_TMP/wm.log")"
}

checked=()
for wm in fluxbox openbox metacity; do
    command -v "$wm" >/dev/null || continue
    start_wm
    e2e_start_main_window
    main=$E2E_MAIN
    # Once the window manager has told the main window its frame, the window settles its place.
    read -r sx sy < <(workarea_centre2)
    for i in $(seq 1 100); do
        read -r mx my < <(frame_centre2 "$main")
        main_x=$(((mx - sx) / 2)) main_y=$(((my - sy) / 2))
        ((${main_x#-} <= 3 && ${main_y#-} <= 3)) && break
        sleep 0.1
    done
    e2e_log "$wm: work area centre $((sx / 2)),$((sy / 2)), main frame centre $((mx / 2)),$((my / 2))"
    ((${main_x#-} <= 3 && ${main_y#-} <= 3)) ||
        e2e_fail "$wm: the main window's frame is ${main_x},${main_y} pixels off the screen's centre"
    # The item's letter once the menu is open: typed before its popup has the keyboard, it would
    # go to the main window, which does nothing with it.
    e2e_key "$main" alt+f
    e2e_wait_for "$wm: Alt+F opens the menu" 20 menu_open
    xdotool key --clearmodifiers o
    options=$(e2e_wait_window Options)
    # Once the window manager has told the dialog its frame, the dialog settles its place; it
    # is waited for that long, 10 s at most.
    for i in $(seq 1 100); do
        read -r mx my < <(frame_centre2 "$main")
        read -r dx dy < <(frame_centre2 "$options")
        off_x=$(((dx - mx) / 2)) off_y=$(((dy - my) / 2))
        ((${off_x#-} <= 3 && ${off_y#-} <= 3)) && break
        sleep 0.1
    done
    e2e_log "$wm: main frame centre $((mx / 2)),$((my / 2)), Options $((dx / 2)),$((dy / 2))"
    ((${off_x#-} <= 3 && ${off_y#-} <= 3)) ||
        e2e_fail "$wm: Options is ${off_x},${off_y} pixels off the main window's centre"
    e2e_stop_pid "$E2E_APP_PID"
    E2E_APP_PID=""
    e2e_stop_pid "$wm_pid"
    checked+=("$wm (main $main_x, $main_y; Options $off_x, $off_y)")
done
e2e_pass "the main window centred on the screen, Options over it, under ${checked[*]}"
