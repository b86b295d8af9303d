#!/usr/bin/python3
"""Builds colr-test.ttf, the small paint-graph colour font of the colour glyph
tests. Run it again only when this script changes; the tests know every shape
and colour below."""

import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables import otTables as ot


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def solid(index, alpha=1.0):
    return {"Format": ot.PaintFormat.PaintSolid, "PaletteIndex": index, "Alpha": alpha}


def clipped(glyph, paint):
    return {"Format": ot.PaintFormat.PaintGlyph, "Glyph": glyph, "Paint": paint}


def main(out):
    # Outline glyphs first, then the colour glyphs mapped to a..g.
    outlines = {"square": box(0, 0, 500, 500), "inner": box(100, 100, 300, 300), "wide": box(0, 200, 500, 300)}
    colour = ["twoLayers", "linear", "radial", "moved", "reuse", "threeClips", "cycle"]
    order = [".notdef"] + list(outlines) + colour
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord("a") + i: name for i, name in enumerate(colour)})
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    glyphs.update(outlines)
    for name in colour:
        glyphs[name] = box(0, 0, 500, 500)
    fb.setupGlyf(glyphs)
    # Left side bearings match each outline's left edge, or HarfBuzz moves the outline onto them.
    fb.setupHorizontalMetrics({name: (600, 100 if name == "inner" else 0) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Morvalent Colr Test", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    # Palette 0: red, blue, green (B, G, R, A order is the table's business).
    fb.setupCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 1.0, 1.0), (0.0, 1.0, 0.0, 0.5)]])
    line = lambda extend: {"Extend": extend, "ColorStop": [
        {"StopOffset": 0.0, "PaletteIndex": 0, "Alpha": 1.0},
        {"StopOffset": 1.0, "PaletteIndex": 1, "Alpha": 1.0}]}
    fb.setupCOLR({
        "twoLayers": {"Format": ot.PaintFormat.PaintColrLayers, "Layers": [
            clipped("square", solid(0)),
            clipped("inner", solid(0xFFFF))]},
        "linear": clipped("square", {
            "Format": ot.PaintFormat.PaintLinearGradient, "ColorLine": line("repeat"),
            "x0": 0, "y0": 0, "x1": 500, "y1": 0, "x2": 0, "y2": 500}),
        "radial": clipped("square", {
            "Format": ot.PaintFormat.PaintRadialGradient, "ColorLine": line("reflect"),
            "x0": 250, "y0": 250, "r0": 0, "x1": 250, "y1": 250, "r1": 250}),
        "moved": {"Format": ot.PaintFormat.PaintTranslate, "dx": 100, "dy": 50, "Paint": {
            "Format": ot.PaintFormat.PaintScale, "scaleX": 0.5, "scaleY": 1.5,
            "Paint": clipped("wide", solid(2))}},
        "reuse": {"Format": ot.PaintFormat.PaintColrGlyph, "Glyph": "twoLayers"},
        "threeClips": clipped("square", clipped("inner", clipped("wide", solid(1)))),
        "cycle": {"Format": ot.PaintFormat.PaintColrGlyph, "Glyph": "cycle"},
    }, version=1)
    fb.save(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "colr-test.ttf"))
