# Helpers of the dialogs' end-to-end tests, on top of lib.sh: the accessibility bus (to read
# fields and names), the main window's menus, and waiting for a file's bytes.
#
#   source "$(dirname "$0")/lib.sh"
#   source "$(dirname "$0")/dialogs_lib.sh"
#   e2e_init; start_a11y; ...; choose_menu_item "$main" 20 0   # Fichier > Options

A11Y=(/usr/bin/python3 "$ZOVUDAZ_SOURCE_DIR/tests/e2e/dialogs_a11y.py")
MAIN='Zovudaz 1.1 ;-)'
# Menu titles' places in the main window's menu bar.
MENU_FICHIER_X=20
MENU_AIDE_X=77

# The accessibility bus, so that the fields and the hover texts can be read.
start_a11y() {
    eval "$(dbus-launch --sh-syntax)"
    E2E_EXTRA_PIDS+=("$DBUS_SESSION_BUS_PID")
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    E2E_EXTRA_PIDS+=("$!")
}

# The menu's popup: the program's one mapped window without a title of its own.
find_popup() {
    local w
    for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = zovudaz ]; then
            echo "$w"
        fi
    done | tail -n1
}

# Clicks the menu title at x in the main window's menu bar, then the item with the given index.
choose_menu_item() {
    local main=$1 x=$2 index=$3 popup="" i
    e2e_click "$main" "$x" 10
    for i in $(seq 1 50); do
        popup=$(find_popup)
        [ -n "$popup" ] && break
        sleep 0.1
    done
    [ -n "$popup" ] || e2e_fail "the menu did not open"
    local px py pw ph
    read -r px py pw ph < <(e2e_window_geometry "$popup")
    xdotool mousemove $((px + 30)) $((py + 11 + 22 * index))
    sleep 0.2
    xdotool click 1
}

# The entry fields of a window, "name=text" a line.
field_texts() { "${A11Y[@]}" texts "${1:-Options}"; }

# Waits until the file has the given bytes.
wait_file() {
    local expected=$1 actual=$2 i
    for i in $(seq 1 50); do
        cmp -s "$expected" "$actual" && return 0
        sleep 0.1
    done
    return 1
}

# The pictures' left edges in the main window's bar, by place from the left (1 to 8); they lie
# 9 pixels below the top of the bar, under the menu bar.
PICTURE_LEFTS=(0 10 50 89 130 170 210 250 290)

# Moves the pointer over the picture at the given place (twice, so that Qt sees a move).
hover_picture() {
    local main=$1 place=$2
    local x=$((PICTURE_LEFTS[place] + 16)) y=$((MENU_BAR_HEIGHT + 9 + 16))
    xdotool mousemove --window "$main" "$x" "$y"
    sleep 0.2
    xdotool mousemove --window "$main" $((x + 1)) "$y"
}

# Clicks the picture at the given place.
click_picture() {
    local main=$1 place=$2
    e2e_click "$main" $((PICTURE_LEFTS[place] + 16)) $((MENU_BAR_HEIGHT + 9 + 16))
}

# The menu bar's height: the main window's inside less its 160-pixel client area. Sets
# MENU_BAR_HEIGHT.
measure_menu_bar() {
    local mx my mw mh
    read -r mx my mw mh < <(e2e_window_geometry "$1")
    MENU_BAR_HEIGHT=$((mh - 160))
    ((MENU_BAR_HEIGHT > 0)) || e2e_fail "the main window is only $mh pixels high"
}

# Checks that a dialog of the given size lies centred over the main window. No window manager
# runs, so the outer frames are the client areas.
check_centred() {
    local main=$1 dialog=$2 width=$3 height=$4
    local mx my mw mh dx dy dw dh
    read -r mx my mw mh < <(e2e_window_geometry "$main")
    read -r dx dy dw dh < <(e2e_window_geometry "$dialog")
    [ "$dw x $dh" = "$width x $height" ] || e2e_fail "the dialog is $dw x $dh, not $width x $height"
    local want_x=$((mx + (mw - dw) / 2)) want_y=$((my + (mh - dh) / 2))
    ((want_x < 0)) && want_x=0
    ((want_y < 0)) && want_y=0
    [ "$dx $dy" = "$want_x $want_y" ] || e2e_fail "the dialog is at $dx,$dy, not centred at $want_x,$want_y"
}
