#!/usr/bin/env python3
"""Frequency and level of a recording, second by second.

    tone_check.py FILE                 one line per whole second of the first channel:
                                       "<second> <frequency Hz> <rms>"
    tone_check.py FILE tone HZ LEVEL   status 0 when some whole second is at HZ +- 1 Hz with
                                       an rms within 5 % of LEVEL (full scale 1.0)
    tone_check.py FILE silent          status 0 when every whole second has an rms below 0.001

FILE is a WAV file of 16-bit integer or 32-bit float samples, as pw-record writes them;
it may still be being written (a data size of 0, or one past the end, means "to the end
of the file"). Only whole seconds count: the recorder loses the last partial block.
The frequency is worked out from upward zero crossings, interpolated between samples,
from the first crossing of the second to its last. Status 2 when FILE is no such WAV.
"""

import struct
import sys


def first_channel(data):
    """The sample rate and the first channel's samples, full scale 1.0."""
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a RIFF WAVE file")
    at, fmt = 12, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = at + 8
        if tag == b"fmt ":
            fmt, channels, rate = struct.unpack_from("<HHI", data, body)
            bits = struct.unpack_from("<H", data, body + 14)[0]
            if fmt == 0xFFFE:  # extensible: the sub-format's first two bytes
                fmt = struct.unpack_from("<H", data, body + 24)[0]
            if (fmt, bits) not in ((1, 16), (3, 32)) or channels == 0:
                raise ValueError("neither 16-bit integer nor 32-bit float samples")
        elif tag == b"data":
            if fmt is None:
                raise ValueError("data before the format")
            end = len(data) if size in (0, 0xFFFFFFFF) or body + size > len(data) else body + size
            width = 2 if fmt == 1 else 4
            frames = (end - body) // (width * channels)
            code = "h" if fmt == 1 else "f"
            samples = struct.unpack_from("<%d%s" % (frames * channels, code), data, body)[::channels]
            return rate, [s / 32768.0 for s in samples] if fmt == 1 else list(samples)
        at = body + size + (size & 1)
    raise ValueError("no data chunk")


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
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        with open(argv[1], "rb") as recording:
            rate, samples = first_channel(recording.read())
    except (OSError, ValueError, struct.error) as error:
        print(f"{argv[1]}: {error}", file=sys.stderr)
        return 2
    seconds = [samples[i * rate:(i + 1) * rate] for i in range(len(samples) // rate)]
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
        if any(good):
            return 0
        print(f"{argv[1]}: no whole second at {want_hz:g} Hz with an rms of {want_level:g}", file=sys.stderr)
        return 1
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
