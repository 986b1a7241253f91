#!/usr/bin/env python3
"""Draws the ribbon button images of the Fenwa plugin.

    python3 data/draw_icons.py            writes the PNGs beside this script
    python3 data/draw_icons.py --out DIR  writes them into DIR
    python3 data/draw_icons.py --check    exit 1 if a committed PNG differs

Standard library only. Every shape is a polygon; a pixel's coverage is the
exact area of the polygon inside the pixel square, so edges are anti-aliased
without supersampling. The 16 px images are drawn from their own geometry
(thicker strokes, pixel-aligned edges) instead of being scaled down.
"""

import argparse
import math
import pathlib
import struct
import sys
import zlib

# --- drawing -------------------------------------------------------------


def clip_to_square(polygon, x0, y0, x1, y1):
    """Sutherland-Hodgman against an axis-aligned square. For a concave
    polygon the result may hold zero-width seams, which add no area."""

    def clip(points, inside, cross):
        out = []
        for i, cur in enumerate(points):
            prev = points[i - 1]
            if inside(cur):
                if not inside(prev):
                    out.append(cross(prev, cur))
                out.append(cur)
            elif inside(prev):
                out.append(cross(prev, cur))
        return out

    def at_x(x):
        return lambda p, q: (x, p[1] + (q[1] - p[1]) * (x - p[0]) / (q[0] - p[0]))

    def at_y(y):
        return lambda p, q: (p[0] + (q[0] - p[0]) * (y - p[1]) / (q[1] - p[1]), y)

    points = polygon
    for inside, cross in ((lambda p: p[0] >= x0, at_x(x0)), (lambda p: p[0] <= x1, at_x(x1)),
                          (lambda p: p[1] >= y0, at_y(y0)), (lambda p: p[1] <= y1, at_y(y1))):
        if not points:
            break
        points = clip(points, inside, cross)
    return points


def area(points):
    total = 0.0
    for i, (x1, y1) in enumerate(points):
        x0, y0 = points[i - 1]
        total += x0 * y1 - x1 * y0
    return abs(total) / 2


class Canvas:
    """Premultiplied RGBA in floats, transparent at start."""

    def __init__(self, size):
        self.size = size
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]

    def fill(self, polygon, color):
        """Paints a simple polygon (x right, y down, pixel units) over the
        image with the colour (r, g, b, a), components 0..255."""
        xs = [p[0] for p in polygon]
        ys = [p[1] for p in polygon]
        left, right = max(0, math.floor(min(xs))), min(self.size, math.ceil(max(xs)))
        top, bottom = max(0, math.floor(min(ys))), min(self.size, math.ceil(max(ys)))
        r, g, b, a = (c / 255 for c in color)
        for y in range(top, bottom):
            for x in range(left, right):
                cover = min(1.0, area(clip_to_square(polygon, x, y, x + 1, y + 1)))
                if cover <= 1e-6:
                    continue
                alpha = a * cover
                px = self.pixels[y * self.size + x]
                keep = 1 - alpha
                px[0] = r * alpha + px[0] * keep
                px[1] = g * alpha + px[1] * keep
                px[2] = b * alpha + px[2] * keep
                px[3] = alpha + px[3] * keep

    def rgba_rows(self):
        """The image as PNG scanlines: straight (not premultiplied) alpha."""
        rows = []
        for y in range(self.size):
            row = bytearray()
            for x in range(self.size):
                r, g, b, a = self.pixels[y * self.size + x]
                if a <= 0:
                    row += b"\0\0\0\0"
                    continue
                row += bytes(min(255, round(c / a * 255)) for c in (r, g, b))
                row.append(min(255, round(a * 255)))
            rows.append(bytes(row))
        return rows


# --- PNG -----------------------------------------------------------------


def scanline_data(rows):
    return b"".join(b"\0" + row for row in rows)  # filter type 0 on each line


def png_bytes(size, rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(scanline_data(rows), 9)) + chunk(b"IEND", b""))


def png_pixels(data):
    """Size and unfiltered scanline data of a PNG that this script wrote."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, size, idat = 8, None, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            size = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    return size, zlib.decompress(idat)


# --- shapes --------------------------------------------------------------


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def rounded(polygon, radii, steps=4):
    """The polygon with each corner i replaced by a circular arc of radius
    radii[i] (0 keeps the corner sharp)."""
    out = []
    n = len(polygon)
    for i, (px, py) in enumerate(polygon):
        r = radii[i]
        if r <= 0:
            out.append((px, py))
            continue
        (ax, ay), (bx, by) = polygon[i - 1], polygon[(i + 1) % n]
        da, db = math.hypot(ax - px, ay - py), math.hypot(bx - px, by - py)
        ua, ub = ((ax - px) / da, (ay - py) / da), ((bx - px) / db, (by - py) / db)
        half = math.acos(max(-1.0, min(1.0, ua[0] * ub[0] + ua[1] * ub[1]))) / 2
        cut = r / math.tan(half)  # distance from the corner to where the arc meets each edge
        start = (px + ua[0] * cut, py + ua[1] * cut)
        end = (px + ub[0] * cut, py + ub[1] * cut)
        # Quadratic Bezier through the corner: close to the arc at these sizes.
        for k in range(steps + 1):
            t = k / steps
            out.append(((1 - t) ** 2 * start[0] + 2 * (1 - t) * t * px + t * t * end[0],
                        (1 - t) ** 2 * start[1] + 2 * (1 - t) * t * py + t * t * end[1]))
    return out


def inset(polygon, distance):
    """Moves every edge of a simple polygon inwards by distance and joins the
    moved edges where they meet (mitred corners)."""
    signed = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]))
    turn = 1 if signed > 0 else -1  # which side of each edge is inside
    lines = []
    for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]):
        length = math.hypot(x1 - x0, y1 - y0)
        if length < 1e-9:
            continue
        nx, ny = -(y1 - y0) / length * turn, (x1 - x0) / length * turn
        lines.append(((x0 + nx * distance, y0 + ny * distance), (x1 - x0, y1 - y0)))
    out = []
    for i, ((px, py), (dx, dy)) in enumerate(lines):
        (qx, qy), (ex, ey) = lines[i - 1]
        det = dx * ey - dy * ex
        if abs(det) < 1e-9:  # parallel neighbours: the moved start point will do
            out.append((px, py))
            continue
        t = ((qx - px) * ey - (qy - py) * ex) / det
        out.append((px + dx * t, py + dy * t))
    return out


def arc_points(cx, cy, radius, start_deg, end_deg, steps):
    """Points on a circle, angles counter-clockwise on screen (y down)."""
    points = []
    for i in range(steps + 1):
        t = math.radians(start_deg + (end_deg - start_deg) * i / steps)
        points.append((cx + radius * math.cos(t), cy - radius * math.sin(t)))
    return points


def curved_arrow(cx, cy, radius, width, start_deg, end_deg, head_width, head_deg):
    """A band along a circle from start_deg to end_deg, with an arrow head
    that follows the circle on to end_deg + head_deg."""
    inner, outer = radius - width / 2, radius + width / 2
    steps = max(8, int(abs(end_deg - start_deg) / 6))
    band_out = arc_points(cx, cy, outer, start_deg, end_deg, steps)
    band_in = arc_points(cx, cy, inner, end_deg, start_deg, steps)
    head_out = arc_points(cx, cy, radius + head_width / 2, end_deg, end_deg, 1)[0]
    head_in = arc_points(cx, cy, radius - head_width / 2, end_deg, end_deg, 1)[0]
    tip = arc_points(cx, cy, radius, end_deg + head_deg, end_deg + head_deg, 1)[0]
    # Outer band edge, out to the barb, the tip, the inner barb, inner edge back.
    return band_out + [head_out, tip, head_in] + band_in


# --- the four images -----------------------------------------------------

BLUE = (0x1C, 0x6B, 0xD6, 0xFF)
GREEN = (0x1E, 0x9E, 0x55, 0xFF)
FOLDER_EDGE = (0x9A, 0x62, 0x0E, 0xFF)
FOLDER_BACK = (0xE2, 0xA2, 0x2E, 0xFF)
FOLDER_FRONT = (0xFB, 0xCB, 0x5A, 0xFF)
FOLDER_SHINE = (0xFF, 0xE2, 0x9A, 0xFF)


def draw_toggle(size):
    """Two arrows chasing each other round a circle: the two-way exchange."""
    canvas = Canvas(size)
    c = size / 2
    if size >= 32:
        radius, width, head, head_deg, gap = 10.6, 4.0, 10.5, 38, 24
    else:
        radius, width, head, head_deg, gap = 4.9, 2.1, 5.8, 62, 22
    span = 180 - head_deg - gap
    for start, color in ((20, BLUE), (200, GREEN)):
        canvas.fill(curved_arrow(c, c, radius, width, start, start + span, head, head_deg), color)
    return canvas


def draw_folder(size):
    """A folder with its tab, outlined so it stands out on light and dark ribbons."""
    canvas = Canvas(size)
    if size >= 32:
        left, right, top, tab_right, body_top, front_top, bottom, corner = 2, 30, 5, 12, 8, 12, 27, 1.5
        slope = 3  # the tab's falling edge, 45 degrees
    else:
        left, right, top, tab_right, body_top, front_top, bottom, corner = 1, 15, 2, 7, 4, 6, 14, 0.0
        slope = 1  # steeper: a 45 degree edge would blur at this size
    # Back: the tab and the rear panel as one outline.
    back = rounded([(left, top), (tab_right, top), (tab_right + slope, body_top), (right, body_top),
                    (right, bottom), (left, bottom)], [corner, 0, 0, corner, corner, corner])
    canvas.fill(back, FOLDER_EDGE)
    canvas.fill(inset(back, 1.0), FOLDER_BACK)
    # Front panel, lower than the tab, with a light line along its top.
    front = rounded(rect(left, front_top, right, bottom), [corner] * 4)
    canvas.fill(front, FOLDER_EDGE)
    canvas.fill(inset(front, 1.0), FOLDER_FRONT)
    if size >= 32:
        canvas.fill(rect(left + 1.5, front_top + 1, right - 1.5, front_top + 2), FOLDER_SHINE)
    return canvas


IMAGES = {
    "btn_on.png": (draw_toggle, 32),
    "btn_on_small.png": (draw_toggle, 16),
    "btn_options.png": (draw_folder, 32),
    "btn_options_small.png": (draw_folder, 16),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = pathlib.Path(__file__).resolve().parent
    parser.add_argument("--out", type=pathlib.Path, default=here, help="folder for the PNGs")
    parser.add_argument("--check", action="store_true",
                        help="compare the pixels of the PNGs in --out with a fresh drawing")
    args = parser.parse_args()

    stale = []
    for name, (draw, size) in IMAGES.items():
        rows = draw(size).rgba_rows()
        path = args.out / name
        if args.check:
            try:
                current = png_pixels(path.read_bytes())
            except (OSError, ValueError, zlib.error, struct.error):
                current = None
            if current != ((size, size), scanline_data(rows)):
                stale.append(name)
        else:
            path.write_bytes(png_bytes(size, rows))
    if stale:
        print("out of date (run data/draw_icons.py): " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
