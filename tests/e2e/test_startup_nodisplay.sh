#!/usr/bin/env bash
# Started where there is no screen (neither DISPLAY nor WAYLAND_DISPLAY), the program says so in
# one French line on the standard error and ends with status 0 at once, without a core dump. A
# platform that needs no display server (offscreen), chosen in the environment or with
# -platform, still starts.
source "$(dirname "$0")/lib.sh"

e2e_init
E2E_RUN="$E2E_TMP/run"
e2e_prepare_workdir "$E2E_RUN"
e2e_write_settings "$E2E_RUN" 11 6 3 10 3 10 40 2

# Runs the program without a display; sets status and err (the standard error, one line per line).
run_without_display() {
    set +e
    (cd "$E2E_RUN" && exec env -u DISPLAY -u WAYLAND_DISPLAY "$@" timeout 10 "$ZOVUDAZ_BIN") \
        2>"$E2E_TMP/err.log" >/dev/null
    status=$?
    set -e
    err=$(grep -v -e '^QStandardPaths' -e '^ALSA lib' "$E2E_TMP/err.log" || true)
}

x11_line="Zovudaz : aucun écran n'est disponible (DISPLAY n'est pas défini)."
wayland_line="Zovudaz : aucun écran n'est disponible (WAYLAND_DISPLAY n'est pas défini)."
for platform in "" xcb "wayland;xcb" wayland; do
    if [ -z "$platform" ]; then
        run_without_display -u QT_QPA_PLATFORM
    else
        run_without_display QT_QPA_PLATFORM="$platform"
    fi
    expected=$x11_line
    [ "$platform" = wayland ] && expected=$wayland_line
    check "platform '${platform:-default}': status 0" test "$status" -eq 0
    check "platform '${platform:-default}': one French line" test "$err" = "$expected"
done

# Offscreen needs no display: the program runs (and is stopped by timeout after a while).
(cd "$E2E_RUN" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
    timeout 2 "$ZOVUDAZ_BIN") >/dev/null 2>&1 && status=0 || status=$?
check "offscreen from the environment still runs" test "$status" -eq 124
(cd "$E2E_RUN" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    timeout 2 "$ZOVUDAZ_BIN" -platform offscreen) >/dev/null 2>&1 && status=0 || status=$?
check "offscreen with -platform still runs" test "$status" -eq 124

# Qt's -display argument names the X server as DISPLAY does.
x_display=$DISPLAY
(cd "$E2E_RUN" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
    timeout 2 "$ZOVUDAZ_BIN" -display "$x_display") >/dev/null 2>&1 && status=0 || status=$?
check "xcb with -display still runs" test "$status" -eq 124

e2e_checks_done "no display: one French line, status 0; offscreen still runs"
