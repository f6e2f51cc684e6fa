#!/usr/bin/env bash
# Started in a folder without chimes.wav (a chime beside the program does not count), the program
# shows one failure box titled "Zovudaz" that names the missing file, ends with status 0 once it
# is confirmed, and never maps its main window.
source "$(dirname "$0")/lib.sh"

e2e_init
e2e_start_a11y

# The program in a folder of its own, with the chime beside it; the working folder has the
# settings file but no chime.
mkdir -p "$E2E_TMP/bin" "$E2E_TMP/run"
cp "$ZOVUDAZ_BIN" "$E2E_TMP/bin/zovudaz"
cp "$ZOVUDAZ_SOURCE_DIR/resources/chimes.wav" "$E2E_TMP/bin/chimes.wav"
e2e_write_settings "$E2E_TMP/run" 11 6 3 10 3 10 40 2
ZOVUDAZ_BIN="$E2E_TMP/bin/zovudaz"

# A watcher notes every moment the main window is mapped, from before the start to the end
# (until it is told to stop).
watch_log="$E2E_TMP/mapped.log"
: >"$watch_log"
(
    while [ ! -e "$E2E_TMP/stop-watching" ]; do
        [ -n "$(e2e_find_windows "$MAIN")" ] && echo mapped >>"$watch_log"
        sleep 0.05
    done
) &
watcher=$!
E2E_EXTRA_PIDS+=("$watcher")

e2e_start_app "$E2E_TMP/run"
box=$(e2e_wait_window Zovudaz 30)
e2e_wait_for "the box says the chime is missing" 10 \
    names_include Zovudaz "Le fichier son ./chimes.wav est introuvable."
boxes=$(e2e_find_windows Zovudaz | wc -l)
[ "$boxes" -eq 1 ] || e2e_fail "$boxes boxes instead of one"
# Not even an unmapped main window exists.
xwininfo -root -tree | grep -F '"Zovudaz 1.1 ;-)"' && e2e_fail "a main window was made"
e2e_screenshot "$E2E_TMP/box.png"

e2e_key "$box" Return
e2e_wait_app_exit 20
[ "$E2E_APP_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_APP_STATUS"
touch "$E2E_TMP/stop-watching"
wait "$watcher"
[ ! -s "$watch_log" ] || e2e_fail "the main window was mapped"
[ ! -e "$E2E_TMP/run/chimes.wav" ] || e2e_fail "a chime appeared in the working folder"
e2e_pass "one box naming the missing chime, status 0, no main window"
