#!/usr/bin/env python3
"""The picture of the worked example's CLS file, as a browser would show it.

    render_test.py --bin-dir DIR CLS

ranvek-view draws the file; the SVG must parse as XML and hold the four views,
the legend and the scale bar.  rsvg-convert (Debian's librsvg2-bin) then
renders it, and pixels are checked where the geometry puts the path and where
it does not: in the top view the arc's midpoint is drawn, its centre is not,
and neither is the quarter of the circle that the clockwise arc leaves out.
Without rsvg-convert the test says so and exits 77.
"""
import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

SKIP = 77
SVG = "{http://www.w3.org/2000/svg}"
# The worked example: the top view's box is X 0..30, Y 0..30; the arc turns
# clockwise about (20, 20) with radius 10 from (10, 20) to (20, 10).
BOX = (0.0, 0.0, 30.0, 30.0)
CENTRE = (20.0, 20.0)
RADIUS = 10.0


def decode_png(data):
    """Width, height, bytes per pixel and rows of an 8-bit RGB or RGBA PNG (what rsvg-convert writes)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG format"
            size = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride, rows, prior = width * size, [], bytearray(width * size)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up = prior[i]
            corner = prior[i - size] if i >= size else 0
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
        prior = line
    return size, rows


def inked(size, rows, x, y, reach):
    """Whether any pixel within `reach` of (x, y) is darker than the paper."""
    for py in range(int(y) - reach, int(y) + reach + 1):
        for px in range(int(x) - reach, int(x) + reach + 1):
            pixel = rows[py][px * size:px * size + size]
            if (size == 3 or pixel[3] > 0) and min(pixel[:3]) < 200:
                return True
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("cls")
    args = parser.parse_args()
    renderer = shutil.which("rsvg-convert")
    if renderer is None:
        print("SKIPPED: no rsvg-convert (Debian package librsvg2-bin)")
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory(prefix="ranvek-view-") as work:
        cls = shutil.copy(args.cls, os.path.join(work, "DET.cls"))
        status = subprocess.run([os.path.join(args.bin_dir, "ranvek-view"), cls], stdout=subprocess.DEVNULL).returncode
        if status != 0:
            failures.append(f"ranvek-view ended with status {status}")
        svg = os.path.join(work, "DET.svg")
        root = ET.parse(svg).getroot()
        frames = {rect.get("id"): rect for rect in root.iter(SVG + "rect") if rect.get("class") == "frame"}
        if sorted(frames) != ["view0", "view1", "view2", "view3"]:
            failures.append(f"view frames {sorted(frames)}")
        texts = "".join("".join(t.itertext()) for t in root.iter(SVG + "text"))
        for wanted in ("Вид сверху (XY)", "Изометрия", "DET.UP,TOOL,F10R2", "TLDATA/MILL", "мм", "Замечаний нет"):
            if wanted not in texts:
                failures.append(f"no text {wanted!r}")
        if not any(path.get("class", "").startswith("t") for path in root.iter(SVG + "path")):
            failures.append("no tool path drawn")

        png = os.path.join(work, "DET.png")
        subprocess.run([renderer, "-o", png, svg], check=True)
        with open(png, "rb") as f:
            size, rows = decode_png(f.read())
        top = frames["view0"]
        left, upper = float(top.get("x")), float(top.get("y"))
        across, down = float(top.get("width")), float(top.get("height"))

        def page(x, y):
            return (left + (x - BOX[0]) / (BOX[2] - BOX[0]) * across,
                    upper + down - (y - BOX[1]) / (BOX[3] - BOX[1]) * down)

        def on_circle(degrees):
            return page(CENTRE[0] + RADIUS * math.cos(math.radians(degrees)),
                        CENTRE[1] + RADIUS * math.sin(math.radians(degrees)))

        checks = [("the arc's midpoint", on_circle(45), True),
                  ("the arc near its start", on_circle(150), True),
                  ("the arc near its end", on_circle(-60), True),
                  ("the arc's centre", page(*CENTRE), False),
                  ("the quarter the clockwise arc leaves out", on_circle(225), False)]
        for name, (x, y), drawn in checks:
            if inked(size, rows, x, y, 1) != drawn:
                failures.append(f"{name} at pixel ({x:.1f}, {y:.1f}) is {'not ' if drawn else ''}drawn")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
