#!/usr/bin/env python3
"""Frequency and level of a recorded 16-bit WAV file, second by second.

    tone_check.py FILE                 one line per whole second of the first channel:
                                       "<second> <frequency Hz> <rms>"
    tone_check.py FILE tone HZ LEVEL   status 0 when some whole second is at HZ +- 1 Hz with
                                       an rms within 5 % of LEVEL (full scale 1.0)
    tone_check.py FILE silent          status 0 when every whole second has an rms below 0.001

Only whole seconds count: the recorder loses the last partial block of a recording.
The frequency is worked out from upward zero crossings, interpolated between samples,
from the first crossing of the second to its last.
"""

import struct
import sys
import wave


def seconds_of(path):
    with wave.open(path, "rb") as recording:
        if recording.getsampwidth() != 2:
            raise SystemExit(f"{path}: not a 16-bit recording")
        channels = recording.getnchannels()
        rate = recording.getframerate()
        frames = recording.readframes(recording.getnframes())
    samples = struct.unpack(f"<{len(frames) // 2}h", frames)[::channels]
    whole = len(samples) // rate
    return rate, [[s / 32768.0 for s in samples[i * rate:(i + 1) * rate]] for i in range(whole)]


def frequency(samples, rate):
    crossings = []
    for i in range(1, len(samples)):
        a, b = samples[i - 1], samples[i]
        if a < 0.0 <= b:
            crossings.append(i - 1 + (-a / (b - a)))
    if len(crossings) < 2:
        return 0.0
    return (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])


def rms(samples):
    return (sum(s * s for s in samples) / len(samples)) ** 0.5 if samples else 0.0


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    rate, seconds = seconds_of(argv[1])
    measured = [(frequency(s, rate), rms(s)) for s in seconds]
    for index, (hz, level) in enumerate(measured):
        print(f"{index} {hz:.2f} {level:.4f}")
    if len(argv) == 2:
        return 0
    if not measured:
        print(f"{argv[1]}: not one whole second recorded", file=sys.stderr)
        return 1
    if argv[2] == "silent" and len(argv) == 3:
        return 0 if all(level < 0.001 for _, level in measured) else 1
    if argv[2] == "tone" and len(argv) == 5:
        want_hz, want_level = float(argv[3]), float(argv[4])
        good = [abs(hz - want_hz) <= 1.0 and abs(level - want_level) <= 0.05 * want_level for hz, level in measured]
        return 0 if any(good) else 1
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
