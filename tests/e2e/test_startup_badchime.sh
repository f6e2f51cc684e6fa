#!/usr/bin/env bash
# A chime whose header is in order but whose samples cannot be decoded (MS ADPCM blocks that name
# coefficients of their own; IMA ADPCM blocks of more frames than a format can say) stops the
# start with one failure box titled "Zovudaz" that says the file is not a valid WAV, then status 0
# once it is confirmed, and no main window.
# ctest cases: own_pairs long_blocks
source "$(dirname "$0")/lib.sh"

case=${1:-}
case "$case" in
    own_pairs | long_blocks) ;;
    *) e2e_fail "usage: $0 own_pairs|long_blocks" ;;
esac

e2e_init
e2e_start_a11y
e2e_require python3

run="$E2E_TMP/run"
mkdir -p "$run"
e2e_write_settings "$run" 11 6 3 10 3 10 40 2
python3 - "$case" "$run/chimes.wav" <<'PY'
import struct, sys

case, path = sys.argv[1], sys.argv[2]
standard = [256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232]
if case == "own_pairs":
    # Nine pairs; every block names the ninth.
    pairs = standard + [300, -100, -50, 200]
    extra = struct.pack("<HH", 244, len(pairs) // 2) + struct.pack("<%dh" % len(pairs), *pairs)
    fmt = struct.pack("<HHIIHHH", 2, 1, 8000, 8000 * 128 // 244, 128, 4, len(extra)) + extra
    block = bytes([8]) + struct.pack("<Hhh", 16, 0, 0) + bytes(121)
    data = block * 40
else:
    # One block of 32,772 bytes: 65,537 frames, eight seconds at 8 kHz.
    fmt = struct.pack("<HHIIHHHH", 0x11, 1, 8000, 4000, 32772, 4, 2, 0)
    data = bytes(32772)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
body += b"data" + struct.pack("<I", len(data)) + data
with open(path, "wb") as out:
    out.write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY

e2e_start_app "$run"
box=$(e2e_wait_window Zovudaz 30)
e2e_wait_for "the box says the chime is not a valid WAV" 10 names_include Zovudaz \
    "Le fichier son ./chimes.wav n'est pas un fichier WAV valide ou son format n'est pas pris en charge."
boxes=$(e2e_find_windows Zovudaz | wc -l)
[ "$boxes" -eq 1 ] || e2e_fail "$boxes boxes instead of one"
xwininfo -root -tree | grep -F '"Zovudaz 1.1 ;-)"' && e2e_fail "a main window was made"
e2e_key "$box" Return
e2e_wait_app_exit 20
[ "$E2E_APP_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_APP_STATUS"
e2e_pass "one box saying the chime is not a valid WAV, status 0"
