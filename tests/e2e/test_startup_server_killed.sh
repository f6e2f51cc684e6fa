#!/usr/bin/env bash
# The program is started E2E_STARTS times (30 unless told; by hand, 500) against a PulseAudio
# server of its own, and the server is killed at a random moment of the first 200 ms. Each start
# must end in the failure box or the main window, never in an abort; the outcomes are counted.
# (Through SDL 2.26's PulseAudio back-end a few starts of a thousand aborted in its
# device-watching thread, "Assertion 'o' failed ... pa_operation_unref()".)
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/chime_lib.sh"

starts=${E2E_STARTS:-30}
export SDL_AUDIODRIVER=pulseaudio
e2e_init
e2e_require pulseaudio pactl python3
CHIME_SOCKET="$E2E_TMP/pulse.sock"
export PULSE_SERVER="unix:$CHIME_SOCKET"
run="$E2E_TMP/run"
e2e_prepare_workdir "$run"
e2e_write_settings "$run" 11 6 3 10 3 10 40 2

aborts=0 boxes=0 windows=0 others=0
for i in $(seq 1 "$starts"); do
    pulse_start
    delay=$(python3 -c "import random; print(f'{random.uniform(0, 0.2):.3f}')")
    : >"$E2E_TMP/app.log"
    e2e_start_app "$run" 2>/dev/null
    sleep "$delay"
    kill -KILL "$CHIME_PULSE_PID" 2>/dev/null || true
    wait "$CHIME_PULSE_PID" 2>/dev/null || true
    # Whatever it shows, it shows it within a few seconds; an abort comes sooner.
    outcome=""
    for _ in $(seq 1 60); do
        if ! kill -0 "$E2E_APP_PID" 2>/dev/null; then
            status=0
            wait "$E2E_APP_PID" || status=$?
            E2E_APP_PID=""
            outcome="status $status"
            break
        fi
        if [ -n "$(e2e_find_windows Zovudaz)" ]; then
            outcome=box
            break
        fi
        if [ -n "$(e2e_find_windows "$MAIN")" ]; then
            outcome=window
            break
        fi
        sleep 0.1
    done
    e2e_stop_pid "$E2E_APP_PID"
    E2E_APP_PID=""
    case $outcome in
    box) boxes=$((boxes + 1)) ;;
    window) windows=$((windows + 1)) ;;
    "status 134")
        aborts=$((aborts + 1))
        e2e_log "start $i (server killed at $delay s): aborted: $(grep -m1 -i assert "$E2E_TMP/app.log" || true)"
        ;;
    *)
        others=$((others + 1))
        e2e_log "start $i (server killed at $delay s): ${outcome:-nothing within 6 s}"
        ;;
    esac
done
e2e_log "$starts starts: $boxes boxes, $windows windows, $aborts aborts, $others other"
[ "$aborts" -eq 0 ] && [ "$others" -eq 0 ] || e2e_fail "$aborts aborts, $others other outcomes"
e2e_pass "$starts starts, the server killed in the first 200 ms: $boxes boxes, $windows windows"
