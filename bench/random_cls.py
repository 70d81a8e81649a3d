#!/usr/bin/env python3
"""Writes random but plausible CLS files, as the family's converters write
them, the same files for the same seed:

    bench/random_cls.py --seed 1 --count 1000 --out DIR   (R0000.cls .. R0999.cls)
    bench/random_cls.py --seed 1 --index 17 --out DIR     (R0017.cls alone)

A file: one to four tools (now and then six), mills (flat, bull nose, ball,
with the angles b and a now and then) and barrel mills, each with its
TOOL PATH/, TLDATA/, the header the converters write, FROM/, a rapid to the
start point above the part, FEDRAT/ and a few cuts: raster passes with half
circles at the turns, a contour with quarter arcs at its corners, a helix
down into a round pocket and a full circle at its bottom, arcs in the
vertical planes XZ and YZ, a ramp, plunges; then the return to the FROM/
point, SPINDL/OFF and, after the last tool, END-OF-PATH.

Two files in five are odd: comments "$$" on lines of their own and after
statements, statements continued with "$", blanks inside, other major words
(RAPID, COOLNT/, PPRINT/ in code page 866, ...), arcs of radius 0, end
points off their circle, CIRCLE/ radii that disagree with the start, a
CIRCLE/ with no GOTO/ after it, numbers written short or with an exponent,
a motion before the first tool, a tool without TLDATA/, a missing
END-OF-PATH or statements after it, blank lines, an unreadable line.

Every file also gets a cell for ranvek-view --cut (cut_cell), so that the
height field stays within about 60 to 200 cells a side and a run takes a few
milliseconds.  The numbers come from splitmix64, seeded with the seed and the
file's index, so that a file can be written again alone.
"""
import argparse
import math
import os
import sys

MASK = (1 << 64) - 1
GOLDEN = 0x9E3779B97F4A7C15
AXES = {"XY": (0.0, 0.0, 1.0), "XZ": (0.0, 1.0, 0.0), "YZ": (1.0, 0.0, 0.0)}
OTHER_WORDS = ("RAPID", "COOLNT/ON", "COOLNT/OFF", "CYCLE/OFF", "LOADTL/3", "OPSTOP",
               "INSERT/M08", "SELCTL/2", "CUTCOM/OFF", "AUTOPS", "PPRINT/ ЧИСТОВАЯ ОБРАБОТКА",
               "PPRINT/ ОПЕРАЦИЯ 2", "SPINDL/RPM,1200,CLW", "FEDRAT/250,MMPM", "DELAY/2")
COMMENTS = ("$$ OPERATION 1", "$$ контур", "$$ черновой проход", "$$ -- смена инструмента --",
            "$$", "$$ $ GOTO/1,2,3")


class Random:
    """splitmix64: the same numbers on every platform and every Python."""

    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + GOLDEN) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def unit(self):
        return (self.next() >> 11) / float(1 << 53)

    def uniform(self, low, high):
        return low + (high - low) * self.unit()

    def below(self, n):
        return self.next() % n

    def chance(self, p):
        return self.unit() < p

    def choice(self, items):
        return items[self.below(len(items))]


def rotate(vector, axis, angle):
    """The vector turned by angle about a unit axis (counterclockwise seen from its tip)."""
    c, s = math.cos(angle), math.sin(angle)
    kx, ky, kz = axis
    vx, vy, vz = vector
    along = (kx * vx + ky * vy + kz * vz) * (1 - c)
    cross = (ky * vz - kz * vy, kz * vx - kx * vz, kx * vy - ky * vx)
    return tuple(v * c + w * s + k * along for v, w, k in zip(vector, cross, axis))


class Writer:
    """The statements of one file, as the converters write them, with the
    oddities of an odd file; keeps the tool's place and the box of the motion."""

    def __init__(self, random, odd, crlf):
        self.random, self.odd, self.crlf = random, odd, crlf
        self.lines = []
        self.at = None
        self.low, self.high = [math.inf] * 3, [-math.inf] * 3
        self.widest = 0.0  # the largest tool radius

    def now_and_then(self, p):
        """True with probability p in an odd file, never in a tidy one."""
        return self.odd and self.random.chance(p)

    def number(self, value, decimals=4):
        value = round(value, decimals) + 0.0  # no "-0.0000"
        if self.now_and_then(0.01):
            forms = (f"{value:g}", f"{value:.6e}", f"{value:.1f}", f"{value:+.4f}", f" {value:.4f} ")
            return self.random.choice(forms)
        return f"{value:.{decimals}f}"

    def statement(self, text):
        if self.now_and_then(0.03):
            self.lines.append(self.random.choice(COMMENTS))
        if self.now_and_then(0.01):
            self.lines.append("")
        if self.now_and_then(0.02):
            self.lines.append(self.random.choice(OTHER_WORDS))
        if self.now_and_then(0.02) and "/" in text:
            text = text.replace("/", " / ", 1).replace(",", " , ")
        if self.now_and_then(0.02) and "," in text:
            cut = text.index(",", text.index(",") + 1) if text.count(",") > 1 else text.index(",")
            self.lines.append(text[:cut + 1] + "$")
            text = "  " + text[cut + 1:]
        if self.now_and_then(0.02):
            text += " " + self.random.choice(COMMENTS)
        self.lines.append(text)

    def reach(self, point):
        for i in range(3):
            self.low[i] = min(self.low[i], point[i])
            self.high[i] = max(self.high[i], point[i])

    def goto(self, point):
        self.statement("GOTO/" + ",".join(self.number(v) for v in point))
        self.at = tuple(point)
        self.reach(point)

    def circle(self, centre, axis, radius, tool, end):
        """CIRCLE/ and the GOTO/ to its end, as the converters write an arc."""
        numbers = [self.number(v) for v in centre] + [self.number(v, 6) for v in axis]
        numbers += [self.number(radius), "0.0600", "0.0500", self.number(tool.diameter),
                    self.number(tool.corner)]
        self.statement("CIRCLE/" + ",".join(numbers))
        self.reach([c - abs(radius) for c in centre])
        self.reach([c + abs(radius) for c in centre])
        if not self.now_and_then(0.01):  # now and then no GOTO/ after it
            self.goto(end)

    def text(self):
        end = "\r\n" if self.crlf else "\n"
        return end.join(self.lines).encode("cp866")


class Tool:
    """A tool as the converters describe it: TOOL PATH/ text, TLDATA/ and
    the two sizes every CIRCLE/ repeats."""

    def __init__(self, random, odd):
        self.diameter = random.choice((2.0, 3.0, 4.0, 6.0, 8.0, 10.0, 12.0, 16.0, 20.0, 32.0))
        self.length = round(random.uniform(2.0, 6.0) * self.diameter, 1)
        if random.chance(0.1):
            self.length = round(random.uniform(3.0, 12.0), 1)  # short: the holder comes down to the part
        self.barrel = random.chance(0.2)
        self.data = self.barrel_data(random, odd) if self.barrel else self.mill_data(random)
        self.described = not (odd and random.chance(0.1))  # no TLDATA/ now and then

    def mill_data(self, random):
        d = self.diameter
        self.corner = random.choice((0.0, 0.0, d / 2, round(random.uniform(0.2, 0.45) * d, 1)))
        angles = (0.0, 0.0) if random.chance(0.85) else (random.choice((3.0, 5.0, 10.0)), 6.0)
        sizes = (d, self.corner, self.length) + angles
        return "TLDATA/MILL," + ",".join(f"{v:.4f}" for v in sizes)

    def barrel_data(self, random, odd):
        d = self.diameter
        self.corner = round(random.uniform(0.6, 8.0) * d, 1)  # the barrel's radius R
        flute = round(random.uniform(0.5, 0.9) * self.length, 1)
        r1, r2 = round(random.uniform(0.5, 3.0), 1), round(random.uniform(0.5, 3.0), 1)
        y = round(random.uniform(r1, flute), 1)
        shank = round(random.uniform(0.5, 0.9) * d, 1)
        if odd and random.chance(0.2):  # no barrel: the viewer takes the nearest one
            self.corner, y = random.choice(((0.0, y), (-5.0, y), (self.corner, flute * 3)))
        sizes = (d, self.corner, r1, r2, self.length, flute, y, shank)
        return "TLDATA/BARREL," + ",".join(f"{v:.4f}" for v in sizes)

    def path_text(self, stem):
        if not self.described:
            return "TOOL PATH/PROBE"
        if self.barrel and self.diameter < 10:
            return f"TOOL PATH/BARREL,TOOL,D{self.diameter:g}"
        return f"TOOL PATH/{stem}.UP,TOOL,F{self.diameter:g}R{self.corner:g}"


class Part:
    """The box the cuts stay in: X 0 .. length, Y 0 .. width, Z -depth .. 0,
    the safe height above it and the FROM/ point."""

    def __init__(self, random):
        self.length = round(random.uniform(20.0, 150.0), 1)
        self.width = round(random.uniform(15.0, 120.0), 1)
        self.depth = round(random.uniform(1.0, 15.0), 1)
        self.safe = random.choice((2.0, 5.0, 10.0, 20.0))
        self.start = random.choice(((0.0, 0.0, 100.0), (-50.0, -50.0, 100.0), (0.0, 0.0, 50.0),
                                    (round(self.length / 2), round(self.width / 2), 150.0)))

    def place(self, random, margin):
        """A point of the part at least margin from its sides (its middle if there is none)."""
        def along(size):
            return round(random.uniform(margin, size - margin), 3) if size > 2 * margin else size / 2
        return along(self.length), along(self.width)

    def level(self, random):
        return -round(random.uniform(0.2, 1.0) * self.depth, 3)


def feed(w, value):
    w.statement(f"FEDRAT/{w.number(value)}")


def approach(w, part, x, y, z):
    """A rapid above the point, the plunge at the plunge feed, then the cutting feed."""
    if w.now_and_then(0.1):
        w.statement("RAPID")
    w.goto((x, y, part.safe))
    feed(w, w.random.choice((100.0, 150.0, 200.0, 300.0)))
    w.goto((x, y, z))
    feed(w, w.random.choice((300.0, 400.0, 600.0, 800.0, 1200.0)))


def retract(w, part):
    w.goto((w.at[0], w.at[1], part.safe))


def arc(w, tool, centre, axis, end):
    """An arc from where the tool is about the centre to the end, its radius
    the distance in its plane, spoilt now and then as a check would find it."""
    offset = [p - c for p, c in zip(w.at, centre)]
    along = sum(o * k for o, k in zip(offset, axis))
    radius = math.dist(offset, [along * k for k in axis])
    if w.now_and_then(0.02):
        radius = 0.0
    elif w.now_and_then(0.02):
        radius += w.random.choice((0.02, 0.1, 0.5))
    elif w.now_and_then(0.02):
        end = tuple(e + w.random.choice((0.03, -0.2, 0.7)) for e in end)
    if w.now_and_then(0.005):
        axis = (0.0, 0.0, 0.0)
    w.circle(centre, axis, radius, tool, end)


def turned(w, centre, axis, sweep, climb=0.0):
    """Where an arc from the tool's place about the centre ends after sweep
    radians clockwise seen from the axis's tip, climb along the axis."""
    offset = rotate([p - c for p, c in zip(w.at, centre)], axis, -sweep)
    return tuple(c + o + climb * k for c, o, k in zip(centre, offset, axis))


def raster(w, tool, part):
    """Passes along X over a stretch of Y, half circles at the turns or straight steps."""
    z = part.level(w.random)
    step = max(round(tool.diameter * w.random.uniform(0.4, 0.8), 2), part.width / 30)
    x0, x1 = 0.0, part.length
    y, y_end = 0.0, round(part.width * w.random.uniform(0.3, 1.0), 2)
    turns = w.random.chance(0.6)
    approach(w, part, x0, y, z)
    forward = True
    while True:
        w.goto((x1 if forward else x0, y, z))
        if y + step > y_end:
            break
        x = w.at[0]
        if turns:  # outwards: about -Z at the end of X, about +Z at its start
            arc(w, tool, (x, y + step / 2, z), (0.0, 0.0, -1.0 if forward else 1.0), (x, y + step, z))
        else:
            w.goto((x, y + step, z))
        y, forward = y + step, not forward
    retract(w, part)


def contour(w, tool, part):
    """A rectangle with quarter arcs at its corners, clockwise, at one to three depths."""
    r = round(w.random.uniform(0.0, 10.0), 2)
    xa, ya = part.place(w.random, 0.0)
    xa, ya = min(xa, part.length / 2), min(ya, part.width / 2)
    xb, yb = max(xa + 2 * r + 1, part.length - xa), max(ya + 2 * r + 1, part.width - ya)
    corners = (((xa, yb - r), (xa + r, yb - r), (xa + r, yb)), ((xb - r, yb), (xb - r, yb - r), (xb, yb - r)),
               ((xb, ya + r), (xb - r, ya + r), (xb - r, ya)), ((xa + r, ya), (xa + r, ya + r), (xa, ya + r)))
    approach(w, part, xa, ya + r, part.level(w.random))
    for _ in range(1 + w.random.below(3)):
        z = w.at[2]
        for before, centre, after in corners:
            w.goto((*before, z))
            arc(w, tool, (*centre, z), (0.0, 0.0, 1.0), (*after, z))
        if z - 1.0 < -part.depth:
            break
        w.goto((xa, ya + r, round(z - 1.0, 3)))
    retract(w, part)


def helix(w, tool, part):
    """Down a round pocket in turns of a helix, a full circle at the bottom."""
    r = round(max(tool.diameter * w.random.uniform(0.3, 1.5), 1.0), 2)
    cx, cy = part.place(w.random, r)
    z = 0.5
    pitch = round(w.random.uniform(0.3, 3.0), 2)
    axis = w.random.choice(((0.0, 0.0, 1.0), (0.0, 0.0, -1.0)))
    approach(w, part, cx + r, cy, z)
    turns = min(int((z - part.level(w.random)) / pitch), 8)
    for _ in range(turns):
        sweep = 2 * math.pi if w.random.chance(0.7) else w.random.uniform(0.5, 6.0)
        climb = -pitch if axis[2] > 0 else pitch
        arc(w, tool, (cx, cy, z), axis, turned(w, (cx, cy, z), axis, sweep, climb))
        z = w.at[2]
    arc(w, tool, (cx, cy, z), axis, w.at)  # the end is the start: a full circle
    retract(w, part)


def vertical_arcs(w, tool, part):
    """A profile of arcs in XZ or YZ, as a ball mill finishes a fillet or a bump."""
    plane = w.random.choice(("XZ", "YZ"))
    axis = AXES[plane]
    across = 0 if plane == "XZ" else 1  # the coordinate that the arcs go along
    x, y = part.place(w.random, 5.0)
    start = [x, y]
    start[across] = 0.0
    approach(w, part, start[0], start[1], part.level(w.random) / 2)
    for _ in range(2 + w.random.below(5)):
        r = round(w.random.uniform(1.0, 10.0), 2)
        centre = list(w.at)
        centre[across] += r
        turn = w.random.choice((axis, tuple(-k for k in axis)))
        climb = w.random.uniform(-2.0, 2.0) if w.random.chance(0.1) else 0.0  # a helix about Y or X
        end = turned(w, centre, turn, w.random.choice((math.pi / 2, math.pi, 1.0)), climb)
        if end[2] > part.safe or end[2] < -part.depth - r:
            turn = tuple(-k for k in turn)
            end = turned(w, centre, turn, math.pi, climb)
        arc(w, tool, centre, turn, end)
        if w.random.chance(0.5):
            ahead = list(w.at)
            ahead[across] += round(w.random.uniform(0.5, 5.0), 2)
            w.goto(ahead)
    retract(w, part)


def ramp_and_plunges(w, tool, part):
    """A ramp down across the part and back, then a few plunges."""
    (xa, ya), (xb, yb) = part.place(w.random, 0.0), part.place(w.random, 0.0)
    approach(w, part, xa, ya, 0.0)
    w.goto((xb, yb, part.level(w.random)))
    w.goto((xa, ya, w.at[2]))
    retract(w, part)
    for _ in range(w.random.below(4)):
        x, y = part.place(w.random, 2.0)
        w.goto((x, y, part.safe))
        w.goto((x, y, part.level(w.random)))
        w.goto((x, y, part.safe))


CUTS = (raster, contour, helix, vertical_arcs, ramp_and_plunges)

HEADER = ("MSYS/0.0000,0.0000,0.0000,1.00,0.00,0.00,0.00,1.00,0.00", "PAINT/PATH", "PAINT/TOOL,FULL,1",
          "PAINT/COLOR,4")


def tool_run(w, tool, part, stem):
    """One tool's statements: its header, its cuts and the return to FROM/."""
    w.statement(tool.path_text(stem))
    if tool.described:
        w.statement(tool.data)
        w.widest = max(w.widest, tool.diameter / 2)
    for line in HEADER:
        w.statement(line)
    w.statement("FROM/" + ",".join(w.number(v) for v in part.start))
    w.at = part.start
    w.reach(part.start)
    w.statement("SPINDL/RPM,250,CLW,RANGE,4")
    for _ in range(1 + w.random.below(4)):
        w.random.choice(CUTS)(w, tool, part)
    w.goto(part.start)
    w.statement("SPINDL/OFF")
    w.statement("PAINT/TOOL,NOMORE")


def unreadable(w):
    """A line that cannot be read, put somewhere in the file."""
    line = w.random.choice(("GOTO/1.0000,ABC,2.0000", "GOTO/1e999,0.0000,0.0000", "CIRCLE/nan,0,0,0,0,1,5",
                            "GOTO/0x10,0.0000,0.0000", "PPRINT/" + "Ж" * 5000))
    w.lines.insert(w.random.below(len(w.lines) + 1), line)


def ending(w, part):
    """The trailer of the file, and what odd files do instead."""
    if w.random.chance(0.3):
        w.statement("FEDRAT/1200")
        w.goto(part.start)
    if not w.now_and_then(0.1):
        w.lines.append("END-OF-PATH")
        if w.now_and_then(0.05):
            w.goto((0.0, 0.0, 0.0))
            w.lines.append("END-OF-PATH")
    if w.now_and_then(0.05):
        unreadable(w)
    if w.random.chance(0.4):
        w.lines.append("")  # a line end after the last statement


def program(seed, index):
    """The text of file index of the seed's files and the cell to cut it with."""
    random = Random(Random((seed << 32) ^ index).next())
    odd, crlf = random.chance(0.4), random.chance(0.7)
    w = Writer(random, odd, crlf)
    part = Part(random)
    if w.now_and_then(0.05):  # a motion before the first tool
        w.statement("FEDRAT/1200")
        w.goto(part.start)
    for _ in range(random.choice((1, 1, 2, 2, 3, 4, 6))):
        tool_run(w, Tool(random, odd), part, f"R{index:04d}")
    ending(w, part)
    return w.text(), cut_cell(w)


def cut_cell(w):
    """A cell that divides the longer side of the default stock into 60 to 200."""
    span = max(w.high[0] - w.low[0], w.high[1] - w.low[1], 0.0) + 2 * w.widest
    cell = span / (60 + w.random.below(141))
    return f"{max(cell, 0.05):.4g}"


def name(index):
    return f"R{index:04d}.cls"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("--seed", type=int, default=1, metavar="S", help="default 1")
    parser.add_argument("--count", type=int, default=1000, metavar="N", help="files R0000.cls ... (default 1000)")
    parser.add_argument("--index", type=int, metavar="N", help="write file N alone and say its cell")
    parser.add_argument("--out", required=True, metavar="FOLDER", help="the folder to write them in")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for index in [args.index] if args.index is not None else range(args.count):
        text, cell = program(args.seed, index)
        with open(os.path.join(args.out, name(index)), "wb") as f:
            f.write(text)
        if args.index is not None:
            print(f"{name(index)}: --cut --cell {cell}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
