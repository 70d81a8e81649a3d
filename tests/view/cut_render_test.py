#!/usr/bin/env python3
"""The cut stock's pictures of a slot, as a browser would show them.

    cut_render_test.py --bin-dir DIR CLS

ranvek-view --cut draws a flat end mill's slot (the end-to-end case
view-cut-slot: a 10 mm cutter 3 deep from X 10 to X 90 at Y 10, in the stock
0..100 x 0..20 x -10..0, cells of 0.5 mm).  rsvg-convert (Debian's
librsvg2-bin) renders the page, and pixels of the top view's panel are
checked: on the slot's floor the first tool's blue, lit from above; on the
stock left standing its neutral grey; just outside the slot's round ends grey
again.  In the isometric panel the slot's floor is blue, the stock's near side
a darker grey, and the page below the stock's left corner white.  Without rsvg-convert the test says so and exits 77.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from render_test import SKIP, SVG, decode_png

STOCK = (0.0, 0.0, 100.0, 20.0)  # X and Y of the case's stock, mm
COS30 = 0.8660254037844386


def colour_at(size, rows, x, y):
    return tuple(rows[int(y)][int(x) * size:int(x) * size + 3])


def is_blue(c):
    """The first tool's colour (#1f77b4), shaded: blue well above red."""
    return c[2] > 100 and c[2] > c[0] + 60 and c[2] > c[1] + 20


def is_grey(c):
    return max(c) - min(c) < 8 and 120 < c[0] < 230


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
    with tempfile.TemporaryDirectory(prefix="ranvek-cut-") as work:
        cls = shutil.copy(args.cls, os.path.join(work, "SLOT.cls"))
        command = [os.path.join(args.bin_dir, "ranvek-view"), "--cut", "--stock", "0,0,-10,100,20,0", "--cell", "0.5", cls]
        status = subprocess.run(command, stdout=subprocess.DEVNULL).returncode
        if status != 0:
            failures.append(f"ranvek-view ended with status {status}")
        svg = os.path.join(work, "SLOT.svg")
        root = ET.parse(svg).getroot()
        panels = [image for image in root.iter(SVG + "image") if image.get("class") == "cut"]
        if len(panels) != 2:
            print(f"FAILED: {len(panels)} panels of the cut stock, not 2")
            return 1
        png = os.path.join(work, "SLOT.png")
        subprocess.run([renderer, "-o", png, svg], check=True)
        with open(png, "rb") as f:
            size, rows = decode_png(f.read())

        top = panels[0]
        left, upper = float(top.get("x")), float(top.get("y"))
        across, down = float(top.get("width")), float(top.get("height"))

        def top_page(x, y):
            return (left + (x - STOCK[0]) / (STOCK[2] - STOCK[0]) * across,
                    upper + (STOCK[3] - y) / (STOCK[3] - STOCK[1]) * down)

        for what, x, y, wanted, test in (
                ("the slot's floor", 50, 10, "blue", is_blue),
                ("the slot's floor near its end", 12, 12, "blue", is_blue),
                ("the stock beside the slot", 50, 17.5, "grey", is_grey),
                ("the stock below the slot", 50, 2.5, "grey", is_grey),
                ("past the slot's round end", 95.5, 14, "grey", is_grey),
                ("before the slot's round end", 4.5, 6, "grey", is_grey)):
            c = colour_at(size, rows, *top_page(x, y))
            if not test(c):
                failures.append(f"top view, {what} ({x}, {y}): {c}, not {wanted}")

        iso = panels[1]
        left, upper = float(iso.get("x")), float(iso.get("y"))
        across, down = float(iso.get("width")), float(iso.get("height"))
        # The isometric panel spans the stock's corners as the path's
        # isometric view turns them: across (x - y) cos 30, down z + (x + y) / 2.
        low_h, high_h = (STOCK[0] - STOCK[3]) * COS30, (STOCK[2] - STOCK[1]) * COS30
        high_v, low_v = 0 + (STOCK[2] + STOCK[3]) / 2, -10 + (STOCK[0] + STOCK[1]) / 2

        def iso_page(x, y, z):
            return (left + ((x - y) * COS30 - low_h) / (high_h - low_h) * across,
                    upper + (high_v - (z + (x + y) / 2)) / (high_v - low_v) * down)

        c = colour_at(size, rows, *iso_page(50, 10, -3))
        if not is_blue(c):
            failures.append(f"isometric view, the slot's floor: {c}, not blue")
        # The panel's lower left corner lies below the stock's left corner.
        c = colour_at(size, rows, left + across * 0.03, upper + down * 0.97)
        if c != (255, 255, 255):
            failures.append(f"isometric view, below the stock's left corner: {c}, not white")
        c = colour_at(size, rows, *iso_page(50, 0.5, -5))
        if max(c) - min(c) >= 8 or not 60 < c[0] < 140:
            failures.append(f"isometric view, the stock's near side: {c}, not a grey in the shade")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
