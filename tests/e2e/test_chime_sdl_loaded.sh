#!/usr/bin/env bash
# SDL is loaded only where the chime plays through it. Each case a one-minute countdown, or the
# start-up alone:
#   unused         a sound server answers: the chime is heard through it, and SDL is never mapped
#   absent         SDL cannot be loaded (a broken libSDL2-2.0.so.0 first on LD_LIBRARY_PATH, as
#                  where the library is not installed) and a server answers: the program starts
#                  and the chime is heard
#   only           no sound server, SDL's disk driver: SDL is loaded and the chime is played into
#                  the driver's file
#   absent-needed  no sound server and no SDL: the start-up's box says that no sound output is
#                  there, as where SDL finds no device, and the program ends with status 0
# ctest cases: unused absent only absent-needed
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/chime_lib.sh"

case=${1:?a case}

# The broken library: the loader finds it first and refuses it, as it refuses a missing one.
hide_sdl() {
    mkdir -p "$E2E_TMP/no-sdl"
    echo "not a library" >"$E2E_TMP/no-sdl/libSDL2-2.0.so.0"
    export LD_LIBRARY_PATH="$E2E_TMP/no-sdl${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
}
sdl_mapped() { grep -c 'libSDL2' "/proc/$E2E_APP_PID/maps" || true; }
# Whether the file holds a sound louder than the quietest of the chime.
sounded() {
    python3 - "$1" <<'PY'
import array, sys
data = open(sys.argv[1], "rb").read()
samples = array.array("h", data[: len(data) // 2 * 2])
sys.exit(0 if any(abs(s) > 300 for s in samples) else 1)
PY
}

case $case in
unused | absent)
    export SDL_AUDIODRIVER=pulseaudio
    e2e_init
    e2e_require pulseaudio pactl parec python3
    [ "$case" = absent ] && hide_sdl
    CHIME_SOCKET="$E2E_TMP/pulse.sock"
    pulse_start
    export PULSE_SERVER="unix:$CHIME_SOCKET"
    e2e_start_main_window 11 6 3 10 3 10 40 1
    measure_menu_bar "$E2E_MAIN"
    chime_listen
    chime_start_countdown
    e2e_wait_for "the chime is heard through the sound server" 80 test -s "$CHIME_HEARD_FILE"
    [ "$(sdl_mapped)" -eq 0 ] || e2e_fail "SDL is mapped: $(grep -m1 libSDL2 "/proc/$E2E_APP_PID/maps")"
    e2e_pass "the chime heard at $(chime_elapsed) s through the server, SDL never loaded"
    ;;
only)
    export SDL_AUDIODRIVER=disk
    e2e_init
    export SDL_DISKAUDIOFILE="$E2E_TMP/played.raw"
    export PULSE_SERVER="unix:$E2E_TMP/no-server"
    e2e_start_main_window 11 6 3 10 3 10 40 1
    measure_menu_bar "$E2E_MAIN"
    [ "$(sdl_mapped)" -gt 0 ] || e2e_fail "SDL is not loaded although its driver was asked for"
    chime_start_countdown
    e2e_wait_for "the chime is played into the disk driver's file" 80 sounded "$SDL_DISKAUDIOFILE"
    e2e_pass "the chime played through SDL alone at $(chime_elapsed) s"
    ;;
absent-needed)
    export SDL_AUDIODRIVER=pulseaudio
    e2e_init
    hide_sdl
    export PULSE_SERVER="unix:$E2E_TMP/no-server"
    e2e_start_a11y
    e2e_prepare_workdir "$E2E_TMP/run"
    e2e_write_settings "$E2E_TMP/run" 11 6 3 10 3 10 40 2
    e2e_start_app "$E2E_TMP/run"
    box=$(e2e_wait_window Zovudaz 30)
    e2e_wait_for "the box says no sound output is there" 10 \
        names_include Zovudaz "Aucune sortie son n'est disponible."
    e2e_key "$box" Return
    e2e_wait_app_exit 20
    [ "$E2E_APP_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_APP_STATUS"
    e2e_pass "no server and no SDL: the box, then status 0"
    ;;
*) e2e_fail "no case $case" ;;
esac
