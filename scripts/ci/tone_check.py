#!/usr/bin/env python3
"""Checks a recording for the 1 kHz test tone.

    tone_check.py RECORDING.wav [SECONDS]

RECORDING is a 32-bit float WAV file as pw-record writes it (it may still be being
written: a data chunk of size 0 or one past the end means "to the end of the file").
From the first sample that is not silent, each of SECONDS whole seconds (default 1)
of the first channel must hold 1000 rising zero crossings (give or take one) and peak
near 0.5. Exit status 0 when it does, 1 when it does not (with the reason), 2 when the
file is no float WAV.
"""
import struct
import sys


def first_channel(data):
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a RIFF WAVE file")
    at, channels, fmt, rate = 12, 0, None, 0
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = at + 8
        if tag == b"fmt ":
            fmt, channels, rate = struct.unpack_from("<HHI", data, body)
            bits = struct.unpack_from("<H", data, body + 14)[0]
            if fmt == 0xFFFE:  # extensible: the sub-format's first two bytes
                fmt = struct.unpack_from("<H", data, body + 24)[0]
            if fmt != 3 or bits != 32:
                raise ValueError("not 32-bit float samples")
        elif tag == b"data":
            if fmt is None:
                raise ValueError("data before the format")
            end = len(data) if size in (0, 0xFFFFFFFF) or body + size > len(data) else body + size
            frames = (end - body) // (4 * channels)
            samples = struct.unpack_from("<%df" % (frames * channels), data, body)
            return rate, samples[::channels]
        at = body + size + (size & 1)
    raise ValueError("no data chunk")


def check(rate, samples, seconds):
    start = next((i for i, s in enumerate(samples) if s != 0.0), None)
    if start is None:
        return "the recording is silent"
    for second in range(seconds):
        block = samples[start + second * rate:start + (second + 1) * rate]
        if len(block) < rate:
            return "only %d whole second(s) of sound after the first sample" % second
        rising = sum(1 for a, b in zip(block, block[1:]) if a < 0.0 <= b)
        peak = max(abs(s) for s in block)
        if abs(rising - 1000) > 1:
            return "second %d holds %d cycles, not 1000" % (second + 1, rising)
        if abs(peak - 0.5) > 0.01:
            return "second %d peaks at %.4f, not 0.5" % (second + 1, peak)
    return None


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    seconds = int(sys.argv[2]) if len(sys.argv) == 3 else 1
    try:
        with open(sys.argv[1], "rb") as f:
            rate, samples = first_channel(f.read())
    except (OSError, ValueError, struct.error) as error:
        print("%s: %s" % (sys.argv[1], error), file=sys.stderr)
        return 2
    why = check(rate, samples, seconds)
    if why:
        print("%s: %s" % (sys.argv[1], why), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
