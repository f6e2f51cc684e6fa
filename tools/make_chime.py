#!/usr/bin/env python3
"""Write chimes.wav, the chime that rings at the end of a countdown.

Three bell strikes falling down a major chord (G5, E5, C5), the last one left
to ring.  Each strike is a few inharmonic partials, like a small metal bar,
each with its own exponential decay and a short raised-cosine attack so that
nothing clicks.  The whole sound is faded to true silence at the end and
scaled so that its peak lies at -3 dBFS.

Mono, 16-bit PCM, 44100 Hz.  Standard library only and no randomness: the same
file comes out byte for byte on every run.

    python3 tools/make_chime.py [output.wav]     (default: resources/chimes.wav)
"""

import math
import os
import struct
import sys
import wave

RATE = 44100
DURATION = 2.3  # seconds
PEAK_DBFS = -3.0
ATTACK = 0.003  # seconds
FADE_OUT = 0.45  # seconds, at the very end

# (start in seconds, fundamental in Hz, loudness)
STRIKES = [
    (0.00, 783.99, 0.85),  # G5
    (0.30, 659.26, 0.90),  # E5
    (0.60, 523.25, 1.00),  # C5, left to ring
]

# (frequency ratio, amplitude, decay time constant in seconds)
# A pair of slightly detuned fundamentals gives the slow shimmer of a real bell;
# 2.756 and 5.404 are the overtones of a free bar, and they die away fast.
PARTIALS = [
    (1.000, 0.62, 0.95),
    (1.0025, 0.38, 0.80),
    (2.000, 0.18, 0.45),
    (2.756, 0.26, 0.28),
    (5.404, 0.09, 0.11),
]


def strike_sample(t, freq, loudness):
    """One strike at time t (seconds after it began)."""
    if t < 0.0:
        return 0.0
    if t < ATTACK:
        attack = 0.5 - 0.5 * math.cos(math.pi * t / ATTACK)
    else:
        attack = 1.0
    value = 0.0
    for ratio, amplitude, tau in PARTIALS:
        value += amplitude * math.exp(-t / tau) * math.sin(2.0 * math.pi * freq * ratio * t)
    return loudness * attack * value


def fade(i, count):
    """1 until the last FADE_OUT seconds, then a raised cosine down to exactly 0."""
    fade_len = int(FADE_OUT * RATE)
    start = count - fade_len
    if i < start:
        return 1.0
    x = (i - start) / (fade_len - 1)
    return 0.5 + 0.5 * math.cos(math.pi * x)


def render():
    count = int(round(DURATION * RATE))
    samples = []
    for i in range(count):
        t = i / RATE
        value = sum(strike_sample(t - start, freq, loud) for start, freq, loud in STRIKES)
        samples.append(value * fade(i, count))
    # The partials start at phase 0 and decay slowly against their periods, so the
    # mean is already close to zero; take out what is left, shaped by the same
    # attack-to-fade window so that the first and last samples stay exactly 0.
    window = [min(1.0, i / (ATTACK * RATE)) * fade(i, count) for i in range(count)]
    mean = sum(samples) / sum(window)
    samples = [s - mean * w for s, w in zip(samples, window)]
    peak = max(abs(s) for s in samples)
    scale = (10.0 ** (PEAK_DBFS / 20.0)) * 32767.0 / peak
    return [max(-32768, min(32767, int(round(s * scale)))) for s in samples]


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out = argv[1] if len(argv) > 1 else os.path.join(here, "..", "resources", "chimes.wav")
    pcm = render()
    with wave.open(out, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(struct.pack("<%dh" % len(pcm), *pcm))
    print("%s: %d samples, %.3f s" % (os.path.normpath(out), len(pcm), len(pcm) / RATE))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
