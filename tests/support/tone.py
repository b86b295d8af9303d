#!/usr/bin/env python3
"""Reads a recording (a 16-bit PCM WAV, as pw-record writes it) for the program tests.

    tone.py present WAV FREQUENCY   exit 0 when some tenth of a second holds a tone of about
                                    that frequency (within a tenth) at an RMS of 0.05 or more
    tone.py silent WAV              exit 0 when no tenth of a second reaches an RMS of 0.01

Both print the loudest tenth: its start, RMS and frequency (rising zero crossings).
Exit status 2 when the file is no such WAV.
"""
import array
import math
import sys
import wave


def windows(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise wave.Error("not 16-bit")
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    first = samples[0::channels]
    size = rate // 10
    for start in range(0, len(first) - size + 1, size):
        part = first[start:start + size]
        rms = math.sqrt(sum(s * s for s in part) / size) / 32768
        rising = sum(1 for a, b in zip(part, part[1:]) if a < 0 <= b)
        yield start / rate, rms, rising * 10


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("present", "silent"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        found = list(windows(sys.argv[2]))
    except (OSError, EOFError, wave.Error) as error:
        print(f"tone.py: {sys.argv[2]}: {error}", file=sys.stderr)
        return 2
    loudest = max(found, key=lambda w: w[1], default=(0.0, 0.0, 0))
    print("loudest at %.1f s: rms %.4f, %d Hz" % loudest)
    if sys.argv[1] == "silent":
        return 0 if loudest[1] < 0.01 else 1
    wanted = float(sys.argv[3])
    return 0 if any(rms >= 0.05 and abs(freq - wanted) <= wanted / 10 for _, rms, freq in found) else 1


if __name__ == "__main__":
    sys.exit(main())
