#!/usr/bin/env bash
# On GNOME's compositor (mutter, nested in the Xvfb): a one-minute countdown finishes while the
# user types in another program's window (foot); within 3 s of the finish mutter marks the main
# window as needing attention (GNOME Shell tells the user there), and the keyboard stays where
# the user is. mutter says what it does on its debug log.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/mutter.sh"

e2e_init
command -v mutter >/dev/null || e2e_skip "no mutter here (scripts/install-deps.sh test installs it)"
e2e_require foot
MUTTER_ENV=(MUTTER_VERBOSE=1 MUTTER_DEBUG=window-ops,focus,placement)
mutter_start
log=$E2E_TMP/mutter.log

mutter_start_main_window 1
read -r x y w h <<<"$MAIN_BOX"
# mutter's name for the main window: the first window it placed ("W3", or "W0 (its title)" from
# mutter 48 on).
placed() { grep -q 'Putting window W[0-9]*.* on active workspace' "$log" || { echo "no window placed"; return 1; }; }
e2e_wait_for "mutter places the main window" 10 placed
main_w=$(sed -n 's/.*Putting window \(W[0-9]*\).* on active workspace.*/\1/p' "$log" | head -n1)
grep -q 'WINDOW_OPS\|FOCUS' "$log" || e2e_skip "this mutter writes no debug log ($MUTTER_VERSION)"

# The tea, with the keyboard: a click on the status line gives the window the keys.
xdotool mousemove $((x + w / 2)) $((y + h - 8)) click 1
mutter_park
xdotool key 5
started=${EPOCHREALTIME//[!0-9]/}

# Another program comes up and takes the keyboard; the user types there.
HOME="$E2E_TMP" foot --app-id zovudaz.test.other --title Autre cat >>"$E2E_TMP/foot.log" 2>&1 &
E2E_EXTRA_PIDS+=("$!")
focus_elsewhere() {
    local last
    last=$(sed -n 's/.*\* Focus --> \(W[0-9]*\).*/\1/p' "$log" | tail -n1)
    [ -n "$last" ] && [ "$last" != "$main_w" ] || { echo "the focus is on ${last:-nothing}"; return 1; }
}
e2e_wait_for "foot takes the keyboard" 20 focus_elsewhere
other_w=$(sed -n 's/.*\* Focus --> \(W[0-9]*\).*/\1/p' "$log" | tail -n1)
xdotool type --delay 50 riz

marked() { grep -Eq "Marking $main_w( \(.*\))? as needing attention" "$log" || { echo "$main_w is not marked"; return 1; }; }
e2e_wait_for "the main window ($main_w) is marked at the finish" 75 marked
took=$(((${EPOCHREALTIME//[!0-9]/} - started) / 1000))
e2e_log "marked $took ms after the key"
[ "$took" -ge 59000 ] || e2e_fail "marked $took ms after the key: before the finish"
[ "$took" -le 63000 ] || e2e_fail "marked $took ms after the key: more than 3 s after the finish"
xdotool type --delay 50 pates
focus_elsewhere >/dev/null || e2e_fail "the finish took the keyboard from $other_w: $(focus_elsewhere)"
e2e_pass "mutter marked the main window $took ms after the key, the keyboard stayed with $other_w"
