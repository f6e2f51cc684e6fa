#!/usr/bin/env bash
# Quitting sends what it has queued: ten programs side by side, no window manager, each with the
# notification of its finish up and its task-bar entry asking for attention, are closed at the
# same moment; every withdrawal and every entry's idle look reaches the notification server
# before its program ends, with exit status 0.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/activation.sh"

RUNS=10
e2e_init
activation_start_bus

# All on one processor, as on a busy machine: a program's bus thread then has to wait its turn
# while the program ends.
cpu=$(taskset -cp $$ | sed 's/.*: *//; s/[,-].*//')
pids=()
for i in $(seq 1 "$RUNS"); do
    dir="$E2E_TMP/run$i"
    e2e_prepare_workdir "$dir"
    e2e_write_settings "$dir" 11 6 3 10 1 10 40 2
    (cd "$dir" && exec taskset -c "$cpu" "$ZOVUDAZ_BIN") >>"$E2E_TMP/app.log" 2>&1 &
    pids+=("$!")
    E2E_EXTRA_PIDS+=("$!")
done

# Each main window, found by its program's id; the key 5 starts its one-minute tea.
mains=()
for pid in "${pids[@]}"; do
    id=""
    for _ in $(seq 1 200); do
        id=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Zovudaz 1\.1 ;-\)$' 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || e2e_fail "no main window for the program $pid"
    mains+=("$id")
    e2e_key "$id" 5
done
activation_wait_line '^update progress=0.0' 5 || e2e_fail "no countdown started"

# The keyboard goes to another program's window, so that every finish is notified.
zenity --entry --title=Autre --text="Autre chose" >>"$E2E_TMP/zenity.log" 2>&1 &
E2E_EXTRA_PIDS+=("$!")
other=$(e2e_wait_window Autre)
xdotool windowfocus --sync "$other"

for _ in $(seq 1 1500); do
    [ "$(grep -c '^notify ' "$NOTICES")" -ge "$RUNS" ] && break
    sleep 0.05
done
notified=$(grep -c '^notify ' "$NOTICES" || true)
[ "$notified" -eq "$RUNS" ] || e2e_fail "$notified notifications of $RUNS"
[ "$(grep -c 'urgent=True' "$NOTICES")" -eq "$RUNS" ] || e2e_fail "not every entry asks for attention"

# All closed at once, as by their close buttons.
/usr/bin/python3 "$ZOVUDAZ_SOURCE_DIR/tests/e2e/close_window.py" "${mains[@]}"
for pid in "${pids[@]}"; do
    status=0
    for _ in $(seq 1 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && e2e_fail "the program $pid did not end"
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || e2e_fail "the program $pid ended with status $status"
done

withdrawn=0
for id in $(sed -n 's/^notify \([0-9]*\) .*/\1/p' "$NOTICES"); do
    grep -q "^close $id\$" "$NOTICES" && withdrawn=$((withdrawn + 1))
done
idle=$(grep -c '^update progress-visible=False urgent=False$' "$NOTICES" || true)
e2e_log "withdrawn: $withdrawn of $RUNS; idle entries: $idle of $RUNS"
[ "$withdrawn" -eq "$RUNS" ] || e2e_fail "only $withdrawn withdrawals of $RUNS reached the server"
[ "$idle" -eq "$RUNS" ] || e2e_fail "only $idle idle looks of $RUNS reached the server"
e2e_pass "$RUNS of $RUNS programs withdrew their notification and gave their entry its idle look as they quit"
