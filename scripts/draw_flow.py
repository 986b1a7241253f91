#!/usr/bin/env python3
"""Draws docs/flow.svg, the README's picture of the exchange: the viewer with
the plug-in and its hidden window, the exchange folder with its three files,
the external application, and message 1025.

    python3 scripts/draw_flow.py            writes docs/flow.svg
    python3 scripts/draw_flow.py --check    exit 1 if docs/flow.svg differs

Standard library only; the same script always writes the same bytes.
"""

import argparse
import pathlib
import sys
from xml.sax.saxutils import escape

WIDTH, HEIGHT = 900, 490
FONT = "font-family='DejaVu Sans, Verdana, Arial, sans-serif'"
INK, MUTED, ACCENT, POLL = "#1f2933", "#52606d", "#1f6feb", "#c2410c"

# Boxes: x, y, width, height.
VIEWER = (20, 40, 300, 330)
PLUGIN = (40, 150, 260, 100)
WINDOW = (40, 275, 260, 80)
FOLDER = (380, 40, 200, 330)
FILES = {  # name -> box
    "File.fenwa": (400, 100, 160, 56),
    "GUID.fenwa": (400, 190, 160, 56),
    "Properties.fenwa": (400, 280, 160, 56),
}
FENWA = (640, 40, 240, 330)


def text(x, y, content, size=13, weight="normal", fill=INK, anchor="middle"):
    return (f"<text x='{x}' y='{y}' {FONT} font-size='{size}' font-weight='{weight}' "
            f"fill='{fill}' text-anchor='{anchor}'>{escape(content)}</text>")


def box(rect, fill, stroke, title=None, lines=(), dashed=False, title_size=15):
    x, y, w, h = rect
    dash = " stroke-dasharray='6 4'" if dashed else ""
    out = [f"<rect x='{x}' y='{y}' width='{w}' height='{h}' rx='8' fill='{fill}' "
           f"stroke='{stroke}' stroke-width='1.5'{dash}/>"]
    top = y + 24
    if title:
        out.append(text(x + w / 2, top, title, size=title_size, weight="bold"))
        top += 20
    for line in lines:
        out.append(text(x + w / 2, top, line, size=12, fill=MUTED))
        top += 17
    return out


def arrow(points, color=INK, both=False, dashed=False, label=None, label_at=None, anchor="middle"):
    path = " ".join(("M" if i == 0 else "L") + f"{x} {y}" for i, (x, y) in enumerate(points))
    marker = f"url(#head-{color[1:]})"
    dash = " stroke-dasharray='7 5'" if dashed else ""
    start = f" marker-start='{marker}'" if both else ""
    out = [f"<path d='{path}' fill='none' stroke='{color}' stroke-width='2'{dash}"
           f"{start} marker-end='{marker}'/>"]
    if label:
        lx, ly = label_at
        for i, line in enumerate(label.split("\n")):
            out.append(text(lx, ly + 14 * i, line, size=11, fill=color, anchor=anchor))
    return out


def drawing():
    parts = [f"<svg xmlns='http://www.w3.org/2000/svg' width='{WIDTH}' height='{HEIGHT}' "
             f"viewBox='0 0 {WIDTH} {HEIGHT}'>",
             "<defs>"]
    for color in (INK, ACCENT, POLL):
        parts.append(f"<marker id='head-{color[1:]}' viewBox='0 0 10 10' refX='9' refY='5' "
                     f"markerWidth='7' markerHeight='7' orient='auto-start-reverse'>"
                     f"<path d='M0 0 L10 5 L0 10 z' fill='{color}'/></marker>")
    parts.append("</defs>")
    parts.append(f"<rect width='{WIDTH}' height='{HEIGHT}' fill='white'/>")

    parts += box(VIEWER, "#f5f7fa", INK, "BIM Vision (the viewer)",
                 ["opens models, selects objects,", "reports both to the plug-in"])
    parts += box(PLUGIN, "#e8f0fe", ACCENT, "fenwa.dll (the plug-in)",
                 ["plugins_x64\\fenwa.dll", "writes on the viewer's events,", "makes the viewer follow Fenwa"],
                 title_size=14)
    parts += box(WINDOW, "#fff4ec", POLL, "hidden window Tfrm_fenwa",
                 ["timer tick (once a second, exchange on)", "or message 1025: read the files"],
                 title_size=13)
    parts += box(FOLDER, "#fbfbf4", MUTED, "exchange folder",
                 ["chosen with 'Exchange folder'"], dashed=True)
    for name, rect in FILES.items():
        parts += box(rect, "white", INK, name, title_size=13)
    parts.append(text(480, 148, "model path", size=11, fill=MUTED))
    parts.append(text(480, 238, "GUIDs, one a line", size=11, fill=MUTED))
    parts.append(text(480, 328, "name = value lines", size=11, fill=MUTED))
    parts += box(FENWA, "#f5f7fa", INK, "Fenwa",
                 ["the external application", "", "writes File.fenwa, GUID.fenwa", "to steer the viewer;",
                  "reads all three", "", "fenwa-peer plays it", "in make demo and the tests"])

    # The plug-in and the files: both ways for the model and the selection,
    # one way for the properties.
    parts += arrow([(300, 190), (400, 128)], both=True)
    parts += arrow([(300, 210), (400, 218)], both=True)
    parts += arrow([(300, 230), (400, 308)])
    # Fenwa and the files.
    parts += arrow([(640, 128), (560, 128)], both=True)
    parts += arrow([(640, 218), (560, 218)], both=True)
    parts += arrow([(560, 308), (640, 308)])
    # The window polls for the plug-in.
    parts += arrow([(170, 275), (170, 250)], color=POLL)
    # Message 1025 from Fenwa to the hidden window, under the folder.
    parts += arrow([(760, 370), (760, 410), (170, 410), (170, 355)], color=ACCENT, dashed=True,
                   label="message 1025 (WM_USER + 1): read the files now - also while the exchange is off",
                   label_at=(465, 402))

    notes = [
        "Exchange on: the plug-in writes File.fenwa when a model opens, GUID.fenwa and Properties.fenwa when the selection",
        "changes, and reads what Fenwa wrote at each tick. Exchange off: the viewer's events write nothing and the timer",
        "stops; only message 1025 still makes the plug-in read the files (and follow them) once.",
    ]
    for i, note in enumerate(notes):
        parts.append(text(20, 440 + 16 * i, note, size=12, fill=MUTED, anchor="start"))
    parts.append(text(WIDTH / 2, 24, "How BIM Vision and Fenwa stay in step", size=16, weight="bold"))
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default = pathlib.Path(__file__).resolve().parent.parent / "docs" / "flow.svg"
    parser.add_argument("--out", type=pathlib.Path, default=default, help="the SVG file")
    parser.add_argument("--check", action="store_true", help="compare --out with a fresh drawing")
    args = parser.parse_args()
    svg = drawing()
    if args.check:
        if not args.out.is_file() or args.out.read_text(encoding="utf-8") != svg:
            print(f"{args.out} differs from scripts/draw_flow.py: run it and commit the result",
                  file=sys.stderr)
            sys.exit(1)
        return
    args.out.write_text(svg, encoding="utf-8")


if __name__ == "__main__":
    main()
