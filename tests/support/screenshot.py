#!/usr/bin/env python3
"""Reads pixels of a screenshot (an 8-bit RGB or RGBA PNG, as weston-screenshooter writes).

    screenshot.py size SHOT                  -> "W H"
    screenshot.py at SHOT X Y [X Y ...]      -> "R G B" per point, one a line
    screenshot.py count SHOT X Y W H R G B [TOLERANCE]
                                             -> pixels of the rectangle of that colour, each
                                                channel within TOLERANCE (default 0)
    screenshot.py other SHOT X Y W H R G B [TOLERANCE]
                                             -> pixels of the rectangle of any other colour
    screenshot.py bounds SHOT X Y W H R G B [TOLERANCE]
                                             -> "LEFT TOP RIGHT BOTTOM" around the pixels of the
                                                rectangle of that colour (RIGHT and BOTTOM one
                                                past them), "none" without one
    screenshot.py otherbounds SHOT X Y W H R G B [TOLERANCE]
                                             -> the same around the pixels of any other colour
    screenshot.py changed SHOT OTHER         -> per mille of the pixels that differ

Exit status 2 when a file is no such PNG. The decoded pixels are kept beside the PNG
(SHOT.rgb), so further questions about one screenshot are quick.
"""
import os
import struct
import sys
import zlib


def decode(path):
    cache = path + ".rgb"
    try:
        with open(cache, "rb") as f:
            width, height, step = struct.unpack("<III", f.read(12))
            data = f.read()
        stride = width * step
        if len(data) == stride * height:
            return width, height, step, [data[y * stride:(y + 1) * stride] for y in range(height)]
    except (OSError, struct.error):
        pass
    image = decode_png(path)
    try:
        with open(cache + ".part", "wb") as f:
            f.write(struct.pack("<III", *image[:3]) + b"".join(image[3]))
        os.replace(cache + ".part", cache)
    except OSError:
        pass
    return image


def decode_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, idat, width = 8, [], 0
    while at + 8 <= len(data):
        size, tag = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + size]
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or kind not in (2, 6) or interlace != 0:
                raise ValueError("only 8-bit RGB or RGBA PNGs without interlacing")
            step = 3 if kind == 2 else 4
        elif tag == b"IDAT":
            idat.append(body)
        elif tag == b"IEND":
            break
        at += 12 + size
    if not width:
        raise ValueError("no image header")
    raw = zlib.decompress(b"".join(idat))
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    return width, height, step, rows


def pixel(image, x, y):
    width, height, step, rows = image
    if not (0 <= x < width and 0 <= y < height):
        return None
    return tuple(rows[y][x * step:x * step + 3])


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        image = decode(argv[2])
        other = decode(argv[3]) if argv[1] == "changed" else None
    except (OSError, ValueError, IndexError, zlib.error, struct.error) as error:
        print("screenshot: %s" % error, file=sys.stderr)
        return 2
    numbers = [int(v) for v in argv[3:]] if argv[1] != "changed" else []
    if argv[1] == "size":
        print(image[0], image[1])
    elif argv[1] == "at":
        for x, y in zip(numbers[0::2], numbers[1::2]):
            print(" ".join(map(str, pixel(image, x, y) or (-1, -1, -1))))
    elif argv[1] in ("count", "other", "bounds", "otherbounds"):
        x0, y0, w, h, r, g, b, *tolerance = numbers
        limit = tolerance[0] if tolerance else 0

        def matches(p):
            return p is not None and abs(p[0] - r) <= limit and abs(p[1] - g) <= limit and abs(p[2] - b) <= limit

        wanted = argv[1] in ("count", "bounds")
        found = [(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w) if matches(pixel(image, x, y)) == wanted]
        if argv[1] in ("count", "other"):
            print(len(found))
        elif not found:
            print("none")
        else:
            xs, ys = [x for x, _ in found], [y for _, y in found]
            print(min(xs), min(ys), max(xs) + 1, max(ys) + 1)
    elif argv[1] == "changed":
        if image[:3] != other[:3]:
            print(1000)
        else:
            differ = sum(1 for a, b in zip(image[3], other[3]) for i in range(0, len(a), image[2])
                         if a[i:i + 3] != b[i:i + 3])
            print(differ * 1000 // (image[0] * image[1]))
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
