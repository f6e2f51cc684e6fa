#!/usr/bin/env bash
# The keyboard on the layouts the cooks have, under a real X server and on sway: with the main
# window focused, the main row's eight keys start the presets in their places (the eighth opens
# the custom-time dialog), unshifted and shifted, whatever the layout types on them: AZERTY's
# "&", "é", '"', Swiss French's and QWERTZ's shifted "+", '"', "*" and "!", '"', "§", Lithuanian
# letters. The keypad starts them with NumLock; the letters, the row's ninth key, the keypad
# without NumLock and the row with Ctrl or Alt do nothing; a digit typed by its symbol (xdotool
# type) starts the preset it names. The keys are pressed by their key codes, as a keyboard
# sends them: through the Xvfb (XTest), and on sway through the Xvfb too, sway running as a window
# of it and typing by its own layout (XKB_DEFAULT_LAYOUT).
#
# Each check is reported, so that a run shows what every key did on the layout:
#   tests/e2e/test_keys.sh fr
#
# ctest cases: fr be ch-fr de us lt sway-fr sway-ch-fr sway-de
source "$(dirname "$0")/lib.sh"

case=${1:-us}
on_sway=0
layout=${case#sway-}
[ "$layout" = "$case" ] || on_sway=1
variant=""
case "$layout" in
ch-fr) layout=ch variant=fr ;;
esac

e2e_init
XVFB_DISPLAY=$DISPLAY
e2e_require setxkbmap
e2e_start_a11y
if [ "$on_sway" = 1 ]; then
    source "$(dirname "$0")/activation.sh"
    source "$(dirname "$0")/wayland.sh"
    SWAY_ON_XVFB=1 XKB_DEFAULT_LAYOUT=$layout XKB_DEFAULT_VARIANT=$variant wayland_start_sway
    read -r typed < <(swaymsg -t get_inputs -r |
        "$PY" -c 'import json,sys; print(*[i["xkb_active_layout_name"] for i in json.load(sys.stdin) if i["type"] == "keyboard"])')
    e2e_log "sway's keyboard: $typed"
fi
# What the layout types on the main row's keys 1 to 8, by level (the same XKB data sway reads).
DISPLAY=$XVFB_DISPLAY setxkbmap -layout "$layout" ${variant:+-variant "$variant"}
e2e_log "$case types on the main row: $(xkbcomp -xkb "$XVFB_DISPLAY" - 2>/dev/null | tr -d '\n' |
    grep -o 'key <AE0[1-8]> {[^}]*}' | sed 's/.*\[ *\([^, ]*\), *\([^, ]*\).*/\1\/\2/' | tr '\n' ' ')"

# Every preset its own time, so that the summary line tells which one runs.
minutes=(11 6 4 10 3 12 40)
labels=("Oeuf Dur" "Oeuf Mollet" "Oeuf à la coque" "Riz" "Thé" "Spaghetti" "Galette des Rois")
e2e_prepare_workdir "$E2E_TMP/run"
e2e_write_settings "$E2E_TMP/run" "${minutes[@]}" 2
if [ "$on_sway" = 1 ]; then
    e2e_start_app "$E2E_TMP/run" -u DISPLAY
    wayland_wait_view "$APP_ID" focused 20 || e2e_fail "the main window is not focused on sway"
else
    e2e_start_app "$E2E_TMP/run"
    main=$(e2e_wait_window "$MAIN")
    xdotool windowfocus --sync "$main"
fi
# The pointer away from the pictures, whose hover texts would take the status line.
DISPLAY=$XVFB_DISPLAY xdotool mousemove 1 1

# Presses keys by their key codes (two digits, or a modifier's name and "+"), in the window that
# has the Xvfb's keyboard: the main window, or sway's.
press() { DISPLAY=$XVFB_DISPLAY xdotool key --delay 30 "$@"; }

# The countdown's summary line in the status line, or nothing.
summary() { "${A11Y[@]}" names "$MAIN" 2>/dev/null | grep -E 'mn, Début: ' || true; }
# Conditions for e2e_wait_until: the status line shows the summary of a countdown of the preset
# at PLACE (1 to 7) other than the one it showed before (BEFORE); the custom-time dialog is on the
# screen; it is not.
summary_of() {
    local place=$1 before=$2 now
    now=$(summary)
    if [ "$now" != "$before" ] && grep -q "^${labels[$place - 1]}: ${minutes[$place - 1]}mn, Début: " <<<"$now"; then
        return 0
    fi
    echo "the status line: ${now:-empty}"
    return 1
}
dialog_shown() {
    if [ "$on_sway" = 1 ]; then
        grep -qF '"name": "Temps Maxi"' < <(swaymsg -t get_tree) || { echo "no dialog"; return 1; }
    else
        [ -n "$(e2e_find_windows 'Temps Maxi')" ] || { echo "no dialog"; return 1; }
    fi
}
dialog_gone() { ! dialog_shown >/dev/null || { echo "the dialog is still there"; return 1; }; }
main_focused() {
    if [ "$on_sway" = 1 ]; then
        wayland_wait_view "$APP_ID" focused 1 || { echo "the main window is not focused"; return 1; }
    else
        window_active "$MAIN"
    fi
}

# The key (KEYS, for xdotool) starts the preset at PLACE, or opens the dialog at place 8, which
# Escape then closes, giving the keyboard back to the main window.
key_starts() {
    local place=$1 what=$2 before
    shift 2
    before=$(summary)
    press "$@"
    if [ "$place" = 8 ]; then
        check "$what opens the custom-time dialog" e2e_wait_until 10 dialog_shown
        if dialog_shown >/dev/null; then
            press Escape
            e2e_wait_for "Escape closes the dialog" 5 dialog_gone
            [ "$on_sway" = 1 ] || xdotool windowfocus --sync "$main"
            e2e_wait_for "the main window has the keyboard again" 5 main_focused
        fi
    else
        check "$what starts ${labels[$place - 1]}" e2e_wait_until 10 summary_of "$place" "$before"
    fi
}

# The keys that do nothing, then Space, which switches the clock: once the clock shows the
# elapsed time, every key before it has been handled.
press 24 38 18 87 ctrl+10 alt+14 ctrl+shift+11 65
check "Space switches the clock" e2e_wait_until 10 names_include "$MAIN" "Temps écoulé 00:00"
sleep 1.5 # a countdown started by one of them would show its summary at its first tick, 1 s on
nothing_started() {
    names_include "$MAIN" "Temps écoulé 00:00" || return 1
    [ -z "$(summary)" ] || { echo "the status line: $(summary)"; return 1; }
}
check "the letters, the row's 9, the keypad without NumLock, Ctrl and Alt start nothing" \
    nothing_started
press 65

for place in 1 2 3 4 5 6 7 8; do
    key_starts "$place" "the main row's key $place" $((9 + place))
done
for place in 1 2 3 4 5 6 7 8; do
    key_starts "$place" "Shift and the main row's key $place" shift+$((9 + place))
done
# The keypad with NumLock: 1, 5 and 8.
press Num_Lock
key_starts 1 "the keypad's 1" 87
key_starts 5 "the keypad's 5" 84
key_starts 8 "the keypad's 8" 80
press Num_Lock
if [ "$on_sway" = 0 ]; then
    # A digit typed by its symbol: xdotool finds the key and the level that types it.
    before=$(summary)
    DISPLAY=$XVFB_DISPLAY xdotool type --delay 50 4
    check "4 typed starts ${labels[3]}" e2e_wait_until 10 summary_of 4 "$before"
fi

if [ "$on_sway" = 1 ]; then
    grep -qF '"name": "Zovudaz"' < <(swaymsg -t get_tree) && fail "a failure box came up"
else
    [ -z "$(e2e_find_windows Zovudaz)" ] || fail "a failure box came up"
fi
e2e_app_running || fail "the program ended"
e2e_checks_done "on $case, the main row's keys started the presets by their places"
