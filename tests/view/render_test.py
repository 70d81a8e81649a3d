#!/usr/bin/env python3
"""Pictures of CLS files as a browser would show them.

    render_test.py --bin-dir DIR CLS

ranvek-view draws the worked example's file (CLS) and a few fixtures written
here; rsvg-convert (Debian's librsvg2-bin) renders each, and its pixels are
checked: where the geometry puts the path and where it does not, the size of
the view from above, the dashed approach cut at its frame, no path ink outside
the frames, finding numbers that stay apart, and a page that fits a
1400 x 1000 window whatever the number of tools and findings.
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
# The worked example: the cutting moves' box in the view from above is
# X 10..30, Y 10..30 (the approach from Z 100 is cut at the frame); the arc
# turns clockwise about (20, 20) with radius 10 from (10, 20) to (20, 10).
BOX = (10.0, 10.0, 30.0, 30.0)
CENTRE = (20.0, 20.0)
RADIUS = 10.0
# The room between a frame and the box it holds, page units.
FRAME_MARGIN = 12
# The colours that draw the tools' paths (no red: red marks the findings).
TOOL_COLOURS = ["#7f7f7f", "#1f77b4", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#17becf", "#bcbd22",
                "#393b79", "#637939"]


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



def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


class Picture:
    """A picture drawn by ranvek-view and rendered: its XML and its pixels."""

    def __init__(self, bin_dir, renderer, work, name, cls_bytes, recolour=None):
        cls = os.path.join(work, name + ".cls")
        with open(cls, "wb") as f:
            f.write(cls_bytes)
        result = subprocess.run([os.path.join(bin_dir, "ranvek-view"), cls], stdout=subprocess.DEVNULL)
        self.status = result.returncode
        self.svg = os.path.join(work, name + ".svg")
        tree = ET.parse(self.svg)
        self.root = tree.getroot()
        if recolour:
            recolour(self.root)
            tree.write(self.svg)
        png = os.path.join(work, name + ".png")
        subprocess.run([renderer, "-o", png, self.svg], check=True)
        with open(png, "rb") as f:
            self.size, self.rows = decode_png(f.read())
        self.width = float(self.root.get("width"))
        self.height = float(self.root.get("height"))
        self.frames = {r.get("id"): tuple(float(r.get(k)) for k in ("x", "y", "width", "height"))
                       for r in self.root.iter(SVG + "rect") if r.get("class") == "frame"}
        self.texts = ["".join(t.itertext()) for t in self.root.iter(SVG + "text")]

    def pixel(self, x, y):
        return tuple(self.rows[y][x * self.size:x * self.size + 3])

    def pixels(self):
        for y in range(len(self.rows)):
            for x in range(len(self.rows[y]) // self.size):
                yield x, y, self.pixel(x, y)


def near(colour, wanted, reach):
    return sum((a - b) ** 2 for a, b in zip(colour, wanted)) <= reach * reach


def inside(x, y, rect, slack):
    left, top, width, height = rect
    return left - slack <= x <= left + width + slack and top - slack <= y <= top + height + slack


def dashes_along(picture, a, b):
    """The runs of ink and paper met walking from a to b, one pixel a step."""
    steps = int(math.dist(a, b))
    runs, last = 0, None
    for i in range(2, steps - 1):
        x = a[0] + (b[0] - a[0]) * i / steps
        y = a[1] + (b[1] - a[1]) * i / steps
        ink = inked(picture.size, picture.rows, x, y, 0)
        if ink != last:
            runs, last = runs + 1, ink
    return runs


def check_worked_example(picture):
    failures = []
    if sorted(picture.frames) != ["view0", "view1", "view2", "view3"]:
        return [f"view frames {sorted(picture.frames)}"]
    text = "".join(picture.texts)
    for wanted in ("Вид сверху (XY)", "Главный вид, спереди (XZ)", "Вид слева (YZ)", "Изометрия", "М 5:1",
                   "DET.UP,TOOL,F10R2", "фреза D 10, CR 2, L 50", "путь 242.3161 мм", "Замечаний нет",
                   "X 0 Y 0 Z 100"):
        if wanted not in text:
            failures.append(f"no text {wanted!r}")
    left, top, across, down = picture.frames["view0"]
    if across < 300:
        failures.append(f"the view from above is {across} units across, less than 300")

    def page(x, y):
        inner = across - 2 * FRAME_MARGIN, down - 2 * FRAME_MARGIN
        return (left + FRAME_MARGIN + (x - BOX[0]) / (BOX[2] - BOX[0]) * inner[0],
                top + FRAME_MARGIN + inner[1] - (y - BOX[1]) / (BOX[3] - BOX[1]) * inner[1])

    def on_circle(degrees):
        return page(CENTRE[0] + RADIUS * math.cos(math.radians(degrees)),
                    CENTRE[1] + RADIUS * math.sin(math.radians(degrees)))

    checks = [("the arc's midpoint", on_circle(45), True),
              ("the arc near its start", on_circle(150), True),
              ("the arc near its end", on_circle(-60), True),
              ("the arc's centre", page(*CENTRE), False),
              ("the quarter the clockwise arc leaves out", on_circle(225), False)]
    for name, (x, y), drawn in checks:
        if inked(picture.size, picture.rows, x, y, 1) != drawn:
            failures.append(f"{name} at pixel ({x:.1f}, {y:.1f}) is {'not ' if drawn else ''}drawn")
    # The approach from Z 100 in the isometric view: dashed, up to the frame's
    # top edge and no farther.
    iso = picture.frames["view3"]
    approaches = [p for p in picture.root.iter(SVG + "path") if p.get("class", "").startswith("a ")]
    cut = []
    for path in approaches:
        (x1, y1), (x2, y2) = [tuple(map(float, part.split())) for part in path.get("d")[1:].split("L")]
        if inside(x1, y1, iso, 0.1) and inside(x2, y2, iso, 0.1) and min(y1, y2) <= iso[1] + 0.1:
            cut.append(((x1, y1), (x2, y2)))
    if not cut:
        failures.append("no approach line cut at the isometric view's top edge")
    for a, b in cut:
        if dashes_along(picture, a, b) < 8:
            failures.append(f"the approach line from {a} to {b} is not dashed")
    return failures


def check_no_ink_outside_frames(picture):
    """No pixel of a tool's colour outside the frames but the legend's swatches."""
    swatches = [(float(line.get("x1")), float(line.get("y1")) - 2, float(line.get("x2")) - float(line.get("x1")), 4)
                for line in picture.root.iter(SVG + "line")]
    colours = [rgb(c) for c in TOOL_COLOURS[1:]]
    stray = []
    for x, y, colour in picture.pixels():
        if min(colour) > 200 or not any(near(colour, c, 40) for c in colours):
            continue
        if any(inside(x, y, frame, 1.5) for frame in picture.frames.values()):
            continue
        if any(inside(x, y, swatch, 2) for swatch in swatches):
            continue
        stray.append((x, y))
    return [f"path ink outside the frames at {stray[:5]} ({len(stray)} pixels)"] if stray else []


# Each finding number its own colour, to tell apart in the pixels.
LABEL_COLOURS = ["#00ff00", "#0000ff", "#ff00ff", "#00ffff", "#ff8000", "#8000ff", "#008000", "#808000"]


def colour_labels(root):
    for i, label in enumerate(t for t in root.iter(SVG + "text") if t.get("class") == "problem"):
        label.set("fill", LABEL_COLOURS[i % len(LABEL_COLOURS)])


def check_labels_apart(picture):
    """Each view's two finding numbers are drawn, and their ink does not meet."""
    failures = []
    labels = [t for t in picture.root.iter(SVG + "text") if t.get("class") == "problem"]
    if [t.text for t in labels] != ["1", "2"] * 4:
        return [f"finding numbers {[t.text for t in labels]}, not 1 and 2 in each view"]
    boxes = []
    for i in range(len(labels)):
        wanted = rgb(LABEL_COLOURS[i])
        ink = [(x, y) for x, y, colour in picture.pixels() if near(colour, wanted, 60)]
        if not ink:
            failures.append(f"finding number {labels[i].text} of view {i // 2} not drawn")
            boxes.append(None)
            continue
        boxes.append((min(x for x, _ in ink), min(y for _, y in ink), max(x for x, _ in ink), max(y for _, y in ink)))
    for view in range(4):
        a, b = boxes[2 * view], boxes[2 * view + 1]
        if a and b and a[0] <= b[2] and b[0] <= a[2] and a[1] <= b[3] and b[1] <= a[3]:
            failures.append(f"view {view}: finding numbers drawn over each other at {a} and {b}")
    return failures


def check_fits(picture, wanted_texts):
    failures = []
    if picture.width > 1400 or picture.height > 1000:
        failures.append(f"page {picture.width} x {picture.height} larger than 1400 x 1000")
    text = "\n".join(picture.texts)
    for wanted in wanted_texts:
        if wanted not in text:
            failures.append(f"no text {wanted!r}")
    # Nothing runs off the page: the edges stay paper.
    width = len(picture.rows[0]) // picture.size
    for x, y, colour in picture.pixels():
        if (x >= width - 4 or y >= len(picture.rows) - 4) and min(colour) < 200:
            failures.append(f"ink at the page's edge, pixel ({x}, {y})")
            break
    return failures


def check_space_after_colon(picture, renderer, work):
    """The findings list's "строка N: " keeps its space: drawn alone, the line
    reaches farther right than with the space taken out."""
    line = next((t for t in picture.root.iter(SVG + "text")
                 if any(s.get("fill") == "red" and (s.text or "").endswith(": ") for s in t)), None)
    if line is None:
        return ["no finding line with its number in red"]
    reach = []
    for keep in (True, False):
        alone = ET.fromstring(ET.tostring(line))
        alone.set("x", "5")
        alone.set("y", "20")
        if not keep:
            head = next(iter(alone))
            head.text = head.text.rstrip()
        page = ET.Element(SVG + "svg", {"width": "700", "height": "30", "font-family": "sans-serif", "font-size": "12"})
        ET.SubElement(page, SVG + "rect", {"width": "100%", "height": "100%", "fill": "white"})
        page.append(alone)
        svg, png = os.path.join(work, "line.svg"), os.path.join(work, "line.png")
        ET.ElementTree(page).write(svg)
        subprocess.run([renderer, "-o", png, svg], check=True)
        with open(png, "rb") as f:
            size, rows = decode_png(f.read())
        reach.append(max(x for row in rows for x in range(len(row) // size) if min(row[x * size:x * size + 3]) < 200))
    if reach[0] < reach[1] + 2:
        return [f"the space after the colon is lost: the line reaches {reach[0]} with it, {reach[1]} without"]
    return []


TOOL = "TOOL PATH/T{0},TOOL,F10R2\r\nTLDATA/MILL,10.0000,2.0000,50.0000,0.0000,0.0000\r\nFROM/0.0000,0.0000,100.0000\r\n"
ARC = "CIRCLE/{0},{1},0,0.000000,0.000000,1.000000,{2},0.0600,0.0500,10.0000,2.0000\r\n"


def off_circle_arcs():
    """Arcs whose ends are far off their circles: spirals that swing out past both ends."""
    lines = [TOOL.format(1), "FEDRAT/300\r\nGOTO/0,0,0\r\n"]
    # From radius 10 to radius 30, and back in: a spiral's extremes lie between its ends.
    lines += [ARC.format(10, 0, 10), "GOTO/40,0,0\r\n", ARC.format(10, 0, 30), "GOTO/20,0,0\r\n"]
    lines += [ARC.format(20, 20, 5), "GOTO/20,40,-3\r\n"]
    # A quarter turn from radius 1 to radius 60: it swings out some 20 mm past X 60.
    lines += ["GOTO/60,60,0\r\n", ARC.format(59, 60, 1), "GOTO/59,0,0\r\n", "GOTO/0,0,100\r\nEND-OF-PATH"]
    return "".join(lines).encode()


def findings_apart():
    """Two arcs of radius 0 a millimetre apart, on a path a hundred long."""
    zero = "CIRCLE/{0},50,0,0.000000,0.000000,1.000000,0.0000,0.0600,0.0500,10.0000,2.0000\r\n"
    return (TOOL.format(1) + "FEDRAT/300\r\nGOTO/0,0,0\r\nGOTO/50,50,0\r\n" + zero.format(50) + "GOTO/51,50,0\r\n"
            + zero.format(51) + "GOTO/52,50,0\r\nGOTO/100,100,10\r\nGOTO/0,0,100\r\nEND-OF-PATH").encode()


def tools_and_findings(tools, findings_each):
    """Tools each with arcs whose radii disagree and lines that cannot be read."""
    lines = []
    for tool in range(1, tools + 1):
        lines += [TOOL.format(tool), "FEDRAT/300\r\nGOTO/0,0,0\r\n"]
        for k in range(findings_each):
            lines += [ARC.format(10 * k, 0, 12), f"GOTO/{10 * k + 10},0,0\r\n" if k % 2 else "GOTO/1,2\r\n"]
        lines.append("GOTO/0,0,100\r\n")
    lines.append("END-OF-PATH")
    return "".join(lines).encode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("cls")
    args = parser.parse_args()
    renderer = shutil.which("rsvg-convert")
    if renderer is None:
        print("SKIPPED: no rsvg-convert (Debian package librsvg2-bin)")
        return SKIP
    with open(args.cls, "rb") as f:
        worked_example = f.read()
    cases = [
        ("DET", worked_example, None, 0, [check_worked_example, check_no_ink_outside_frames]),
        ("OFF", off_circle_arcs(), None, 1, [check_no_ink_outside_frames]),
        ("APART", findings_apart(), colour_labels, 1,
         [check_labels_apart, check_no_ink_outside_frames, lambda p: check_space_after_colon(p, renderer, work)]),
        ("FOUR", tools_and_findings(4, 3), None, 1,
         [lambda p: check_fits(p, ["4. T4,TOOL,F10R2", "24. строка", "фреза D 10, CR 2, L 50"]),
          lambda p: [f"a list cut short: {t!r}" for t in p.texts if "и ещё" in t]]),
        ("MANY", tools_and_findings(12, 30), None, 1, [lambda p: check_fits(p, ["и ещё", "1. T1,TOOL,F10R2"])]),
    ]
    failures = []
    with tempfile.TemporaryDirectory(prefix="ranvek-view-") as work:
        for name, cls, recolour, status, checks in cases:
            picture = Picture(args.bin_dir, renderer, work, name, cls, recolour)
            if picture.status != status:
                failures.append(f"{name}: ranvek-view ended with status {picture.status}, not {status}")
            for check in checks:
                failures += [f"{name}: {failure}" for failure in check(picture)]
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
