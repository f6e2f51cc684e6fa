#!/usr/bin/env bash
# A countdown keeps to the end time that it promised although the program is held still: a
# one-minute custom countdown, the program stopped (SIGSTOP) for 8 s at its 10th second and let go
# (SIGCONT). At 20.5 s the clock shows the true remaining time, 00:40 (or 00:39), not the 00:48 of
# a count of timer events, and the chime's first sample (SDL's disk output) comes 60 s after the
# start, not 68.
source "$(dirname "$0")/lib.sh"

export SDL_AUDIODRIVER=disk
e2e_init
e2e_require python3
played="$E2E_TMP/played.raw"
export SDL_DISKAUDIOFILE="$played"
e2e_start_a11y
e2e_start_main_window
main=$E2E_MAIN
measure_menu_bar "$main"

# Seconds on the clock that counts on in a stop as in a sleep (/proc/uptime: CLOCK_BOOTTIME, read
# without starting a process).
now() {
    local up _
    read -r up _ </proc/uptime
    printf '%s\n' "$up"
}
wait_until() { python3 -c "import time; time.sleep(max(0, $1 - time.clock_gettime(time.CLOCK_BOOTTIME)))"; }
clock_name() { "${A11Y[@]}" names "$MAIN" | grep -E '^Temps (restant|écoulé) ' | head -n1; }

click_picture "$main" 8
dialog=$(e2e_wait_window 'Temps Maxi')
e2e_key "$dialog" ctrl+a
xdotool type --delay 50 1
# The watcher of the chime's first sample, ready before the countdown starts.
python3 - "$played" >"$E2E_TMP/chime.txt" <<'PY' &
import os, sys, time
path = sys.argv[1]
deadline = time.clock_gettime(time.CLOCK_BOOTTIME) + 120
while time.clock_gettime(time.CLOCK_BOOTTIME) < deadline:
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        data = b""
    if data.strip(b"\0"):
        print(f"{time.clock_gettime(time.CLOCK_BOOTTIME):.3f}")
        sys.exit(0)
    time.sleep(0.01)
sys.exit(3)
PY
watcher=$!
E2E_EXTRA_PIDS+=("$watcher")
xdotool windowfocus --sync "$dialog"
# Stamped before the key, so that the start is not later than this.
started=$(now)
xdotool key --clearmodifiers Return
e2e_wait_window_gone 'Temps Maxi'

wait_until "$(python3 -c "print($started + 10.0)")"
kill -STOP "$E2E_APP_PID"
sleep 8 # the stall itself
kill -CONT "$E2E_APP_PID"
e2e_log "held still from 10 s to 18 s"

wait_until "$(python3 -c "print($started + 20.5)")"
# The clock is read over the accessibility bus, which a busy machine answers late: what it shows
# is the remaining time of a moment between the question and the answer (00:40 or 00:39 when
# the answer is at once), and never the 00:48 of a count of timer events.
asked=$(now)
shown=$(clock_name)
answered=$(now)
e2e_screenshot "$E2E_TMP/20s.png"
python3 - "$shown" "$started" "$asked" "$answered" <<'PY' || e2e_fail "at 20.5 s the clock shows \"$shown\""
import math, re, sys
shown, started, asked, answered = sys.argv[1], *map(float, sys.argv[2:])
m = re.fullmatch(r"Temps restant (\d\d):(\d\d)", shown)
if not m:
    sys.exit(f"not a remaining time: {shown!r}")
remaining = 60 * int(m[1]) + int(m[2])
least, most = math.floor(60 - (answered - started)), math.ceil(60 - (asked - started))
if not least <= remaining <= most:
    sys.exit(f"{remaining} s left, not {least} to {most} (read {asked - started:.2f} to {answered - started:.2f} s in)")
PY
status=$("${A11Y[@]}" names "$MAIN" | grep -E '^Divers: 1mn, ' | head -n1 || true)
e2e_log "at 20.5 s: $shown; status line: $status"

wait "$watcher" || e2e_fail "no chime within 120 s"
chimed=$(cat "$E2E_TMP/chime.txt")
after=$(python3 -c "print(f'{$chimed - $started:.2f}')")
python3 -c "import sys; sys.exit(0 if 59.5 <= $chimed - $started <= 61.5 else 1)" ||
    e2e_fail "the chime's first sample came $after s after the start"
e2e_app_running || e2e_fail "the program ended"
e2e_pass "held still 8 s: $shown at 20.5 s, the chime $after s after the start"
