#!/usr/bin/env bash
# libwayland-client is loaded only where the program speaks Wayland: an X11 start never maps it.
# The chime plays through a sound server, so that SDL (which Debian links with libwayland-client)
# is not loaded either.
#   x11     on the Xvfb, the main window up: neither libwayland-client nor libffi (which it
#           brings) is mapped
#   absent  libwayland-client cannot be loaded (a broken libwayland-client.so.0 first on
#           LD_LIBRARY_PATH, as where the library is not installed): the program starts on the
#           Xvfb all the same
# (On a compositor the program runs as ever: the other Wayland tests.)
# ctest cases: x11 absent
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/chime_lib.sh"

case=${1:?a case}
export SDL_AUDIODRIVER=pulseaudio
e2e_init
e2e_require pulseaudio pactl
CHIME_SOCKET="$E2E_TMP/pulse.sock"
pulse_start
export PULSE_SERVER="unix:$CHIME_SOCKET"

mapped() { grep -E "/(libwayland-client|libffi)\.so" "/proc/$E2E_APP_PID/maps" || true; }

case $case in
x11)
    e2e_start_main_window
    [ -z "$(mapped)" ] || e2e_fail "mapped on X11: $(mapped | awk '{print $6}' | sort -u)"
    e2e_pass "the main window up on X11, libwayland-client and libffi never loaded"
    ;;
absent)
    mkdir -p "$E2E_TMP/no-wayland"
    echo "not a library" >"$E2E_TMP/no-wayland/libwayland-client.so.0"
    export LD_LIBRARY_PATH="$E2E_TMP/no-wayland${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    e2e_start_main_window
    e2e_app_running || e2e_fail "the program ended: $(cat "$E2E_TMP/app.log")"
    e2e_pass "the main window up on X11 where libwayland-client cannot be loaded"
    ;;
*) e2e_fail "no case $case" ;;
esac
