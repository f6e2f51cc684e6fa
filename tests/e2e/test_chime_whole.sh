#!/usr/bin/env bash
# At the finish of a one-minute countdown the whole chime reaches the sound server, sample for
# sample: recorded from the monitor of the server's null sink (44.1 kHz, mono, 16 bits, as
# chimes.wav is, so nothing is converted), it is chimes.wav's samples to the last, then silence.
# The monitor misses the first few milliseconds of a stream that joins (the server rewinds the
# sink to mix it in at once, and what the monitor had passed on stays passed on: 127 samples with
# either of the program's back-ends), so the recording may begin up to 10 ms into the chime.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/chime_lib.sh"

chime_init
parec --server="unix:$CHIME_SOCKET" --device=chime.monitor --raw --format=s16le --rate=44100 \
    --channels=1 --latency-msec=10 >"$E2E_TMP/played.raw" 2>>"$E2E_TMP/parec.log" &
E2E_EXTRA_PIDS+=("$!")
chime_start_countdown
chime_at 65
e2e_stop_pid "${E2E_EXTRA_PIDS[-1]}"
result=$(python3 - "$ZOVUDAZ_SOURCE_DIR/resources/chimes.wav" "$E2E_TMP/played.raw" <<'PY'
import sys, wave
with wave.open(sys.argv[1]) as chime:
    assert (chime.getframerate(), chime.getnchannels(), chime.getsampwidth()) == (44100, 1, 2)
    samples = chime.readframes(chime.getnframes())
played = open(sys.argv[2], "rb").read()
def lead(data):
    i = 0
    while i + 1 < len(data) and data[i:i + 2] == b"\0\0":
        i += 2
    return i
start = lead(played)
chime = samples[lead(samples):].rstrip(b"\0")
skipped = chime.find(played[start:start + 40], 0, 882 + 40)
if skipped < 0 or skipped % 2:
    print("the recording does not begin within the chime's first 10 ms")
    sys.exit(1)
chime = chime[skipped:]
got = played[start:start + len(chime)]
if got != chime:
    same = next((i for i in range(min(len(got), len(chime))) if got[i] != chime[i]), min(len(got), len(chime)))
    print(f"differs at byte {same} of {len(chime)} (recorded {len(played) - start} from the first sound)")
    sys.exit(1)
tail = played[start + len(chime):]
if tail.count(0) != len(tail):
    print(f"sound after the chime's end: {len(tail) - tail.count(0)} bytes")
    sys.exit(1)
print(f"{len(chime) // 2} samples from sample {skipped // 2}, then {len(tail) // 2} of silence")
PY
) || e2e_fail "what the server played is not the chime: $result"
e2e_pass "the whole chime, sample for sample: $result"
