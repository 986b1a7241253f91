#!/usr/bin/env python3
"""Draws docs/exchange-sequence.svg, the sequence of a typical exchange, for
docs/protocol.md. Standard library only; the same input gives the same bytes.

usage: scripts/draw_sequence.py [--check]   (--check: fail when the committed
picture differs from what this script draws)
"""
import pathlib
import sys
from xml.sax.saxutils import escape

OUT = pathlib.Path(__file__).resolve().parents[1] / "docs" / "exchange-sequence.svg"

# The lifelines, left to right.
LANES = ["External application", "Exchange folder", "fenwa plug-in", "BIM Vision"]
APP, FOLDER, PLUGIN, VIEWER = range(len(LANES))

# The story, top to bottom: ("msg", from, to, text, dashed) or ("note", text)
# (a band across the picture) or ("self", lane, text).
STEPS = [
    ("note", "The user opens a model and selects two walls (exchange switched on)"),
    ("msg", VIEWER, PLUGIN, "model loaded", False),
    ("msg", PLUGIN, FOLDER, "write File.fenwa: C:\\Models\\House.ifc", False),
    ("msg", FOLDER, PLUGIN, "read GUID.fenwa (applied to the new model)", True),
    ("msg", VIEWER, PLUGIN, "selection changed", False),
    ("msg", PLUGIN, FOLDER, "write GUID.fenwa: G1 LF G2", False),
    ("msg", PLUGIN, FOLDER, "write Properties.fenwa (first object)", False),
    ("msg", FOLDER, APP, "read File.fenwa, GUID.fenwa, Properties.fenwa", True),
    ("note", "The application selects a door and waits for the answer"),
    ("msg", APP, FOLDER, "remove Properties.fenwa (the stale answer)", False),
    ("msg", APP, FOLDER, "write GUID.fenwa.tmp, rename over GUID.fenwa", False),
    ("msg", APP, PLUGIN, "message 1025 to Tfrm_fenwa (or the next 1 s tick)", False),
    ("self", PLUGIN, "poll"),
    ("msg", FOLDER, PLUGIN, "read File.fenwa: unchanged", True),
    ("msg", FOLDER, PLUGIN, "read GUID.fenwa: D1, differs from G1 LF G2", True),
    ("msg", PLUGIN, VIEWER, "clear the selection, select D1", False),
    ("msg", VIEWER, PLUGIN, "selection changed (the echo, if reported)", True),
    ("msg", PLUGIN, FOLDER, "write GUID.fenwa: D1 (no new request)", True),
    ("msg", PLUGIN, FOLDER, "write Properties.fenwa (echo)", True),
    ("msg", PLUGIN, FOLDER, "write Properties.fenwa (the door): last", False),
    ("msg", FOLDER, APP, "Properties.fenwa back and settled: read it", True),
]

WIDTH, LANE_GAP, TOP, ROW = 980, 240, 70, 34
FONT = "font-family='DejaVu Sans, Arial, sans-serif'"


def lane_x(lane):
    return 130 + lane * LANE_GAP


def draw():
    height = TOP + ROW * (len(STEPS) + 1) + 20
    out = [
        "<svg xmlns='http://www.w3.org/2000/svg' width='%d' height='%d' viewBox='0 0 %d %d'>" % (WIDTH, height, WIDTH, height),
        "<rect width='100%' height='100%' fill='white'/>",
        "<defs><marker id='arrow' markerWidth='10' markerHeight='8' refX='9' refY='4' orient='auto'>"
        "<path d='M0,0 L10,4 L0,8 z' fill='#333'/></marker></defs>",
    ]
    for lane, name in enumerate(LANES):
        x = lane_x(lane)
        out.append("<rect x='%d' y='16' width='180' height='32' rx='6' fill='#e8eef7' stroke='#36c'/>" % (x - 90))
        out.append("<text x='%d' y='37' %s font-size='14' text-anchor='middle' font-weight='bold'>%s</text>"
                   % (x, FONT, escape(name)))
        out.append("<line x1='%d' y1='48' x2='%d' y2='%d' stroke='#999' stroke-dasharray='4,4'/>" % (x, x, height - 10))
    y = TOP
    for step in STEPS:
        y += ROW
        if step[0] == "note":
            out.append("<rect x='10' y='%d' width='%d' height='24' fill='#fff6d6' stroke='#c90'/>" % (y - 17, WIDTH - 20))
            out.append("<text x='20' y='%d' %s font-size='13' font-style='italic'>%s</text>" % (y, FONT, escape(step[1])))
        elif step[0] == "self":
            x = lane_x(step[1])
            out.append("<path d='M%d,%d h30 v14 h-30' fill='none' stroke='#333' marker-end='url(#arrow)'/>" % (x, y - 12))
            out.append("<text x='%d' y='%d' %s font-size='12'>%s</text>" % (x + 36, y, FONT, escape(step[2])))
        else:
            _, source, target, text, dashed = step
            x1, x2 = lane_x(source), lane_x(target)
            out.append("<line x1='%d' y1='%d' x2='%d' y2='%d' stroke='#333'%s marker-end='url(#arrow)'/>"
                       % (x1, y, x2 - (6 if x2 > x1 else -6), y, " stroke-dasharray='6,3'" if dashed else ""))
            anchor_x = (x1 + x2) // 2
            out.append("<text x='%d' y='%d' %s font-size='12' text-anchor='middle'>%s</text>"
                       % (anchor_x, y - 5, FONT, escape(text)))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    picture = draw()
    if sys.argv[1:] == ["--check"]:
        if not OUT.exists() or OUT.read_text() != picture:
            print("%s differs from scripts/draw_sequence.py: run it and commit the picture" % OUT, file=sys.stderr)
            return 1
        return 0
    OUT.write_text(picture)
    print("wrote %s" % OUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
