#!/usr/bin/env bash
# One real countdown: tea set to 1 minute in Zovudaz.ini, a click on the tea picture, then the
# clock runs at the real rhythm (still black 57 s in, red at 60 s, not later than 62 s), the
# clock and the gauge end red on the screen, and the chime captured by SDL's disk output is
# chimes.wav sample for sample, followed only by silence, after which the program releases the
# sound device: the capture stops growing and no sound thread is left.
source "$(dirname "$0")/lib.sh"

export SDL_AUDIODRIVER=disk
e2e_init
e2e_require python3 convert
run="$E2E_TMP/run"
played="$E2E_TMP/played.raw"
export SDL_DISKAUDIOFILE="$played"
e2e_prepare_workdir "$run"
e2e_write_settings "$run" 11 6 3 10 1 10 40 2

e2e_start_app "$run"
main=$(e2e_wait_window "$MAIN" 30)
# The settings are read before the main window is mapped: a box would be up by now.
[ -z "$(e2e_find_windows Zovudaz)" ] || e2e_fail "a failure box came up"
read -r wx wy ww wh < <(e2e_window_geometry "$main")
MENU_BAR_HEIGHT=$((wh - 160))
top=$((wy + MENU_BAR_HEIGHT)) # the client area, in screen coordinates

# The clock (Label2 at 88, 1 in the display area, 49 below the bar's top) and the gauge
# (89, 62, 153 x 18), in screen coordinates.
clock_x=$((wx + 88)) clock_y=$((top + 49 + 1)) clock_w=153 clock_h=56
gauge_x=$((wx + 90)) gauge_y=$((top + 49 + 63)) gauge_w=151 gauge_h=16
red_clock_pixels() { e2e_count_colour "$1" "$clock_x" "$clock_y" "$clock_w" "$clock_h" 255 0 0; }
black_clock_pixels() { e2e_count_colour "$1" "$clock_x" "$clock_y" "$clock_w" "$clock_h" 0 0 0; }

# Threads of the sound output, by name.
audio_threads() { cat /proc/"$E2E_APP_PID"/task/*/comm 2>/dev/null | grep -c '^SDLAudio' || true; }
[ "$(audio_threads)" -eq 0 ] || e2e_fail "a sound thread runs before any chime"

click_picture "$main" 5
clicked=$(date +%s.%N)
clock_black() {
    e2e_screenshot "$E2E_TMP/running.png"
    local black
    black=$(black_clock_pixels "$E2E_TMP/running.png")
    [ "$black" -gt 300 ] || { echo "$black black pixels"; return 1; }
}
e2e_wait_for "the clock runs, in black" 10 clock_black

# Still running just before the minute is up: the pause shows that nothing turns red before.
sleep "$(python3 -c "import time; print(max(0, $clicked + 57 - time.time()))")"
e2e_screenshot "$E2E_TMP/57s.png"
[ "$(red_clock_pixels "$E2E_TMP/57s.png")" -eq 0 ] || e2e_fail "the clock turned red before 57 s"

finished=""
while python3 -c "import sys, time; sys.exit(0 if time.time() < $clicked + 62.5 else 1)"; do
    e2e_screenshot "$E2E_TMP/end.png"
    if [ "$(red_clock_pixels "$E2E_TMP/end.png")" -gt 300 ]; then
        finished=$(date +%s.%N)
        break
    fi
    sleep 0.2
done
[ -n "$finished" ] || e2e_fail "the clock did not turn red within 62.5 s"
[ "$(audio_threads)" -ge 1 ] || e2e_fail "no sound thread while the chime plays"
took=$(python3 -c "print(f'{$finished - $clicked:.2f}')")
python3 -c "import sys; sys.exit(0 if $finished - $clicked >= 59.5 else 1)" ||
    e2e_fail "finished after $took s, before the minute was up"
e2e_screenshot "$E2E_TMP/end.png"
[ "$(black_clock_pixels "$E2E_TMP/end.png")" -eq 0 ] || e2e_fail "black pixels left in the clock"
gauge_red=$(e2e_count_colour "$E2E_TMP/end.png" "$gauge_x" "$gauge_y" "$gauge_w" "$gauge_h" 255 0 0)
gauge_lime=$(e2e_count_colour "$E2E_TMP/end.png" "$gauge_x" "$gauge_y" "$gauge_w" "$gauge_h" 0 255 0)
[ "$gauge_red" -gt 1500 ] && [ "$gauge_lime" -eq 0 ] ||
    e2e_fail "the gauge is not full and red: $gauge_red red, $gauge_lime lime pixels"

# The chime: every sample of the file, then only silence; then the device is let go. The capture
# is done when its size stays the same over a second: each pause shows that nothing is added.
size=-1
for i in $(seq 1 100); do
    new=$(stat -c %s "$played" 2>/dev/null || echo 0)
    [ "$new" = "$size" ] && [ "$new" -gt 0 ] && break
    size=$new
    sleep 1
done
[ "$new" = "$size" ] || e2e_fail "the sound output kept running"
[ "$(audio_threads)" -eq 0 ] || e2e_fail "a sound thread still runs after the chime"
python3 - "$run/chimes.wav" "$played" <<'PY' || e2e_fail "the chime that was played differs from chimes.wav"
import sys, wave
with wave.open(sys.argv[1], "rb") as chime:
    assert chime.getsampwidth() == 2, "16-bit chime expected"
    samples = chime.readframes(chime.getnframes())
played = open(sys.argv[2], "rb").read()
# SDL's device plays silence while it is paused, between its opening and the start: a buffer or
# two (512 frames each) may come before the chime.
lead = (len(played) - len(played.lstrip(b"\0"))) - (len(samples) - len(samples.lstrip(b"\0")))
if not 0 <= lead <= 2 * 512 * 2:
    sys.exit(f"{lead} bytes before the chime, more than two buffers of silence")
played = played[lead:]
if len(played) < len(samples):
    sys.exit(f"only {len(played)} of {len(samples)} bytes were played")
if played[: len(samples)] != samples:
    first = next(i for i in range(len(samples)) if played[i] != samples[i])
    sys.exit(f"the samples differ from byte {first} on")
tail = played[len(samples):]
if tail.count(0) != len(tail):
    sys.exit("something other than silence followed the chime")
print(f"chime: {len(samples)} bytes identical, then {len(tail)} bytes of silence", file=sys.stderr)
PY
e2e_app_running || e2e_fail "the program ended"
e2e_pass "red after $took s, gauge full and red, chime identical to chimes.wav"
