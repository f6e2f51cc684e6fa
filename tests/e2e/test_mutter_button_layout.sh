#!/usr/bin/env bash
# On GNOME's compositor (mutter, nested in the Xvfb), where the program draws its own title bar:
# the bar's buttons go where the desktop's button layout says, as read from the settings portal
# (a stand-in on a private session bus), and where they always were without one.
#   default   no portal: minimise and close at the right end;
#   appmenu   "appmenu:close", GNOME's own default: close alone, at the right end;
#   left      "close,minimize:": close at the left end, then minimise; the close button there
#             ends the program with status 0.
# A button is where its glyph's dark strokes are, in its 24-pixel box on the bar. The bar's
# picture is left for a human to look at in $ZOVUDAZ_BUILD_DIR/tests/test_mutter_button_layout/.
# ctest cases: default appmenu left
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"
source "$(dirname "$0")/mutter.sh"

case=${1:?which layout: default, appmenu or left}
e2e_init
command -v mutter >/dev/null || e2e_skip "no mutter here (scripts/install-deps.sh test installs it)"
e2e_require "$PY" dbus-daemon

shots=${E2E_SHOTS:-$ZOVUDAZ_BUILD_DIR/tests/$E2E_NAME}
mkdir -p "$shots"

if [ "$case" != default ]; then
    # The program's own session bus: no service is started on demand there.
    { read -r bus && read -r bus_pid; } < <(dbus-daemon --config-file="$ZOVUDAZ_SOURCE_DIR/tests/support/private-bus.conf" \
        --fork --print-address=1 --print-pid=1)
    E2E_EXTRA_PIDS+=("$bus_pid")
    export DBUS_SESSION_BUS_ADDRESS=$bus
    layout=$([ "$case" = appmenu ] && echo "appmenu:close" || echo "close,minimize:")
    NOTICES="$E2E_TMP/portal.log"
    : >"$NOTICES"
    "$PY" "$ZOVUDAZ_SOURCE_DIR/tests/e2e/fake_portal.py" "$NOTICES" "$layout" >>"$E2E_TMP/portal.out" 2>&1 &
    E2E_EXTRA_PIDS+=("$!")
    activation_wait_line '^ready$' 10 || e2e_fail "the stand-in portal did not start: $(cat "$E2E_TMP/portal.out")"
fi

mutter_start
mutter_start_main_window
if [ "$case" != default ]; then
    activation_wait_line '^read ReadOne$' 10 || e2e_fail "the program did not ask the portal"
    # The answer is taken after the first drawing: the bar is waited for until it shows the
    # layout (below).
fi

bar_h=30
# The darkest grey level (0 to 100) in the button box whose left edge is LEFT pixels from the
# frame's left end (negative: from its right end), in a new picture of the output.
darkest() {
    local x y w h left=$1
    read -r x y w h < <(mutter_settled_box) || return 1
    ((left < 0)) && left=$((w + left))
    convert "$E2E_TMP/mutter-now.miff" -crop "24x24+$((x + left))+$((y + 3))" +repage -colorspace Gray \
        -format '%[fx:round(100*minima)]' info:
}
# Conditions: a glyph (dark strokes) in the box; none.
glyph_at() {
    local level
    level=$(darkest "$1") || { echo "$level"; return 1; }
    ((level < 50)) || { echo "no glyph $1 pixels from the frame's end (darkest $level)"; return 1; }
}
blank_at() {
    local level
    level=$(darkest "$1") || { echo "$level"; return 1; }
    ((level >= 50)) || { echo "a glyph $1 pixels from the frame's end (darkest $level)"; return 1; }
}
bar_is() {
    local place
    for place in "$@"; do
        case "$place" in
        +*) glyph_at "${place#+}" || return 1 ;;
        -*) blank_at "${place#-}" || return 1 ;;
        esac
    done
}

# The boxes: on the right, close 30 pixels from the end, minimise 58; on the left, 6 and 34.
case "$case" in
default) e2e_wait_for "minimise and close on the right" 10 bar_is +-30 +-58 ;;
appmenu) e2e_wait_for "close alone, on the right" 10 bar_is +-30 --58 ;;
left) e2e_wait_for "close and minimise on the left" 10 bar_is +6 +34 --30 --58 ;;
esac
read -r x y w h < <(mutter_settled_box)
convert "$E2E_TMP/mutter-now.miff" -crop "${w}x$((bar_h + 1))+$x+$y" +repage "$shots/titlebar-$case.png"
e2e_log "the title bar's picture: $shots/titlebar-$case.png"

if [ "$case" = left ]; then
    mutter_click $((x + 18)) $((y + bar_h / 2))
    mutter_park
    e2e_wait_for "the close button on the left ends the program" 20 e2e_ended "$E2E_APP_PID"
    e2e_wait_app_exit 5
    [ "$E2E_APP_STATUS" = 0 ] || e2e_fail "the program ended with status $E2E_APP_STATUS"
fi
e2e_pass "$case: the title bar's buttons where the layout says, on $MUTTER_VERSION"
