#!/usr/bin/env python3
"""The page of ranvek-view --html in a real browser: Debian's chromium, headless,
driven through its DevTools protocol (browser.py).

    page_test.py --bin-dir DIR [--screenshot PNG]

ranvek-view writes the page of a small CLS file of two tools with a finding,
texts that try to break out of the page (script end tags, an image with an
onerror handler, in the tool names, an unreadable line and the file's name).
The page is opened from file:// and must: ask for nothing but itself, throw
no script error, mark itself data-ready, show every text as text, hide a
tool's moves when its switch is turned off (its colour's pixels gone), zoom
to a finding when it is clicked (its mark at the stage's centre), show a
move's line when the pointer is over it, zoom in at a wheel turn, move when
dragged and turn the isometric view when dragged there.  Pages of zigzags
whose vertices number 0, 1 and 2 modulo 3 (the last piece of base64 padded
each way), in one piece and in two, must load whole: as many vertices as the
page holds, each where its data puts it.  --screenshot saves the page
with a move's line shown (the picture in the documentation).
Without chromium the test says so and exits 77.
"""
import argparse
import base64
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, find_chromium  # noqa: E402
from render_test import decode_png  # noqa: E402

SKIP = 77
WIDTH, HEIGHT = 1280, 800
NAME = "a<b>&c.cls"
BREAKING_NAME = "PART,</script><script>window.broken=1</script>"
IMAGE_NAME = 'PART,<img src=x onerror="window.broken=2">'
UNREADABLE = "</script><img src=x onerror=window.broken=3>"
CLS = "\r\n".join([
    f"TOOL PATH/{BREAKING_NAME}",                 # 1
    "TLDATA/MILL,10.0000,2.0000,50.0000,0.0000,0.0000",
    "FROM/0.0000,0.0000,100.0000",
    "FEDRAT/300.0000",
    "GOTO/10.0000,20.0000,5.0000",                # 5
    "CIRCLE/20.0000,20.0000,5.0000,0.000000,0.000000,1.000000,10.0000,0.0600,0.0500,10.0000,2.0000",  # 6
    "GOTO/20.0000,10.5000,5.0000",                # 7: off the arc's circle (found on line 6)
    "GOTO/60.0000,10.5000,5.0000",                # 8: the move the pointer finds
    f"TOOL PATH/{IMAGE_NAME}",                    # 9
    "TLDATA/MILL,6.0000,0.0000,40.0000,0.0000,0.0000",
    "GOTO/60.0000,40.0000,5.0000",                # 11
    "GOTO/0.0000,40.0000,5.0000",
    UNREADABLE,                                   # 13
    "END-OF-PATH",
    ""]).encode("ascii")
HOVERED = (40.0, 10.5, 5.0)   # the middle of line 8, in the top view
FINDING_LINE = 6
FIRST_TOOL = (0x1f, 0x77, 0xb4)
SECOND_TOOL = (0x2c, 0xa0, 0x2c)
FINDING_RED = (0xff, 0x00, 0x00)


# The page's vertices: 16 bytes each, in pieces of 48 KB (3,072 vertices).
VERTEX_BYTES = 16
PIECE_VERTICES = 3072


def zigzag(moves):
    """A CLS file of a tool going `moves` times across a strip, each turn a vertex of the page."""
    lines = ["TOOL PATH/ZIGZAG.UP,TOOL,F4R0", "TLDATA/MILL,4.0000,0.0000,30.0000,0.0000,0.0000",
             "FROM/0.0000,0.0000,50.0000", "FEDRAT/500.0000", "GOTO/0.0000,0.0000,-1.0000"]
    lines += [f"GOTO/{k * 0.5:.4f},{10.0 * (k % 2):.4f},-1.0000" for k in range(1, moves + 1)]
    return "\r\n".join(lines + ["GOTO/0.0000,0.0000,50.0000", "END-OF-PATH"]).encode("ascii")


def page_vertices(html):
    """The vertices a page holds, as its script reads them: each a point in mm."""
    with open(html, encoding="utf-8") as f:
        text = f.read()
    data = json.loads(re.search(r'<script type="application/json" id="ranvek-data">(.*?)</script>', text, re.S)[1])
    pieces = re.findall(r'<script type="application/octet-stream" class="ranvek-path">(.*?)</script>', text, re.S)
    raw = b"".join(base64.b64decode(piece.strip()) for piece in pieces)
    points = []
    for at in range(0, len(raw) - len(raw) % VERTEX_BYTES, VERTEX_BYTES):
        words = [int.from_bytes(raw[at + 2 * axis:at + 2 * axis + 2], "little") for axis in range(3)]
        points.append([data["box"]["low"][axis] + words[axis] * data["step"][axis] for axis in range(3)])
    return len(raw), points


def zigzag_pages(viewer, work):
    """Pages whose vertices number 0, 1 and 2 modulo 3, in one piece and in two: (name, bytes, vertices)."""
    pages = {}
    for least in (40, PIECE_VERTICES + 40):
        for moves in range(least, least + 12):
            name = f"Z{moves}"
            with open(os.path.join(work, name + ".cls"), "wb") as f:
                f.write(zigzag(moves))
            subprocess.run([viewer, "--html", name + ".cls"], cwd=work, stdout=subprocess.DEVNULL, check=True)
            size, points = page_vertices(os.path.join(work, name + ".html"))
            pages.setdefault((least, len(points) % 3), (name, size, points))
    return sorted(pages.values(), key=lambda page: len(page[2]))


def check_vertex_counts(browser, pages, work, failures):
    residues = {(len(points) > PIECE_VERTICES, len(points) % 3) for _, _, points in pages}
    if len(residues) != 6:
        failures.append(f"the zigzags gave vertices modulo 3, in one piece or more: {sorted(residues)}, not all six")
    for name, size, points in pages:
        if size != len(points) * VERTEX_BYTES:
            failures.append(f"{name}: {size} bytes of vertices, not a whole number of vertices")
        page = browser.open(f"file://{work}/{name}.html", WIDTH, HEIGHT)
        page.wait_for("document.documentElement.dataset.ready")
        count = page.evaluate("ranvekPage.vertices")
        if count != len(points):
            failures.append(f"{name}: the page read {count} vertices of {len(points)}")
        else:
            read = page.evaluate(f"Array.from({{length: {count}}}, (_, i) => ranvekPage.vertex(i))")
            wrong = [i for i in range(count) if read[i] != points[i]]
            if wrong:
                failures.append(f"{name}: vertex {wrong[0]} read at {read[wrong[0]]}, not {points[wrong[0]]} "
                                f"({len(wrong)} vertices wrong)")
        if page.errors:
            failures.append(f"{name}: script errors: {page.errors}")


def pixels_like(png, colour, reach=24):
    """How many pixels of a screenshot lie within `reach` of a colour in every channel."""
    size, rows = decode_png(png)
    found = 0
    for row in rows:
        for at in range(0, len(row), size):
            if all(abs(row[at + c] - colour[c]) <= reach for c in range(3)):
                found += 1
    return found


def stage_shot(page, around=None, half=16):
    """A screenshot of the stage, or of the square of `half` pixels about a point."""
    if around:
        clip = {"x": around["x"] - half, "y": around["y"] - half, "width": 2 * half, "height": 2 * half}
    else:
        clip = page.evaluate("(() => { const b = document.getElementById('stage').getBoundingClientRect();"
                             " return {x: b.left, y: b.top, width: b.width, height: b.height}; })()")
    clip["scale"] = 1
    return base64.b64decode(page.call("Page.captureScreenshot", format="png", clip=clip)["data"])


def check_page(page, failures):
    def expect(what, condition):
        if not condition:
            failures.append(what)

    ready = page.wait_for("document.documentElement.dataset.ready")
    expect(f"data-ready holds the milliseconds to draw, not {ready!r}", str(ready).isdigit())

    # Every text as text: nothing ran, no element came from a text.
    for text in (NAME, BREAKING_NAME, IMAGE_NAME):
        expect(f"the text {text!r} is not shown as it is", page.evaluate(f"document.body.textContent.includes({text!r})"))
    expect("the file's name is not in the title", page.evaluate(f"document.title.includes({NAME!r})"))
    expect("a text ran as script", page.evaluate("window.broken === undefined"))
    expect("a text made an element", page.evaluate("document.querySelectorAll('img, iframe').length === 0"))
    expect("the unreadable line is not listed with its text",
           page.evaluate(f"document.getElementById('findings').textContent.includes('строка 13')"))

    # A move's line under the pointer.
    point = page.evaluate(f"ranvekPage.screenOf(0, {list(HOVERED)})")
    page.mouse("mouseMoved", point["x"], point["y"])
    page.settle()
    tip = page.evaluate("document.getElementById('tip').hidden ? '' : document.getElementById('tip').textContent")
    for wanted in ("Строка 8\n", "GOTO/60.0000,10.5000,5.0000", "Подача: 300 мм/мин", f"{BREAKING_NAME}"):
        expect(f"the move's tip {tip!r} lacks {wanted!r}", wanted in tip)
    return point


def check_interaction(page, failures):
    def expect(what, condition):
        if not condition:
            failures.append(what)

    # The second tool's switch hides its moves and no other tool's (the
    # pointer away, so that no move is marked; its green is far from the
    # marks' colours).
    page.mouse("mouseMoved", 5, HEIGHT - 5)
    page.settle()
    before = stage_shot(page)
    page.evaluate("document.querySelector('#legend input[data-tool=\"2\"]').click()")
    page.settle()
    after = stage_shot(page)
    first = (pixels_like(before, FIRST_TOOL), pixels_like(after, FIRST_TOOL))
    second = (pixels_like(before, SECOND_TOOL), pixels_like(after, SECOND_TOOL))
    expect(f"the second tool's pixels before and after its switch: {second}", second[0] > 20 and second[1] == 0)
    expect(f"the first tool's pixels before and after the second's switch: {first}",
           first[0] > 20 and first[1] > 20)
    page.evaluate("document.querySelector('#legend input[data-tool=\"2\"]').click()")

    # A finding clicked: zoomed in, its mark at the stage's centre, its line shown.
    page.evaluate("document.querySelector('#findings li').click()")
    page.settle()
    where = page.evaluate("JSON.parse(document.getElementById('ranvek-data').textContent).findings[0].where")
    mark = page.evaluate(f"ranvekPage.screenOf(0, {where})")
    centre = page.evaluate("ranvekPage.stageCentre()")
    expect(f"the finding's mark at {mark}, the centre at {centre}",
           abs(mark["x"] - centre["x"]) < 1 and abs(mark["y"] - centre["y"]) < 1)
    expect("the finding did not zoom in", page.evaluate("ranvekPage.zoom()") > 4)
    red = pixels_like(stage_shot(page, centre), FINDING_RED, reach=40)
    expect(f"no red mark at the centre ({red} pixels)", red > 10)
    info = page.evaluate("document.getElementById('info').textContent")
    expect(f"the finding's line is not shown: {info!r}", f"строка {FINDING_LINE}:" in info)

    # Back to the whole; a wheel turn zooms in about the pointer.
    page.evaluate("document.getElementById('whole').click()")
    page.settle()
    expect("the button did not go back to the whole view", abs(page.evaluate("ranvekPage.zoom()") - 1) < 1e-9)
    page.mouse("mouseWheel", centre["x"], centre["y"], deltaX=0, deltaY=-300)
    page.settle()
    expect("a wheel turn did not zoom in", page.evaluate("ranvekPage.zoom()") > 1.2)
    page.evaluate("document.getElementById('whole').click()")
    page.settle()

    # Dragging in the top view moves the drawing; in the isometric view it turns that view alone.
    top = page.evaluate("ranvekPage.screenOf(0, [30, 20, 5])")
    iso = page.evaluate("ranvekPage.screenOf(3, [60, 40, 5])")
    drag(page, top, 40, 25)
    moved = page.evaluate("ranvekPage.screenOf(0, [30, 20, 5])")
    expect(f"a drag by (40, 25) moved the top view from {top} to {moved}",
           abs(moved["x"] - top["x"] - 40) < 0.5 and abs(moved["y"] - top["y"] - 25) < 0.5)
    page.evaluate("document.getElementById('whole').click()")
    page.settle()
    centre_iso = page.evaluate("ranvekPage.screenOf(3, [30, 20, 5])")
    drag(page, centre_iso, 60, 0)
    turned = page.evaluate("ranvekPage.screenOf(3, [60, 40, 5])")
    still = page.evaluate("ranvekPage.screenOf(0, [30, 20, 5])")
    expect(f"a drag in the isometric view did not turn it ({iso} -> {turned})",
           abs(turned["x"] - iso["x"]) > 5)
    expect("a drag in the isometric view moved the top view", abs(still["x"] - top["x"]) < 0.5)
    page.evaluate("document.getElementById('whole').click()")
    page.settle()


def drag(page, start, dx, dy):
    page.mouse("mouseMoved", start["x"], start["y"])
    page.mouse("mousePressed", start["x"], start["y"], button="left", clickCount=1, buttons=1)
    for step in range(1, 5):
        page.mouse("mouseMoved", start["x"] + dx * step / 4, start["y"] + dy * step / 4, button="left", buttons=1)
    page.mouse("mouseReleased", start["x"] + dx, start["y"] + dy, button="left", clickCount=1)
    page.settle()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--screenshot", help="saves the page with a move's line shown, as PNG")
    args = parser.parse_args()
    viewer = os.path.join(os.path.abspath(args.bin_dir), "ranvek-view")
    if find_chromium() is None:
        print("SKIPPED: no chromium (Debian package chromium)")
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory(prefix="ranvek-page-") as work:
        with open(os.path.join(work, NAME), "wb") as f:
            f.write(CLS)
        run = subprocess.run([viewer, "--html", NAME], cwd=work,
                             stdout=subprocess.DEVNULL)
        if run.returncode != 1:
            failures.append(f"ranvek-view ended with status {run.returncode}, not 1 (findings)")
        html = os.path.join(work, "a<b>&c.html")
        if sorted(os.listdir(work)) != sorted([NAME, "a<b>&c.html"]):
            failures.append(f"the folder holds {sorted(os.listdir(work))}")
        with Browser() as browser:
            page = browser.open("file://" + html.replace("%", "%25").replace("<", "%3C").replace(">", "%3E")
                                .replace("&", "%26"), WIDTH, HEIGHT)
            check_page(page, failures)
            if args.screenshot:
                with open(args.screenshot, "wb") as f:
                    f.write(page.screenshot())
            check_interaction(page, failures)
            browser.pump(0.2)
            own = [url for url in page.requests if not url.startswith("file://")]
            if own or len(page.requests) != 1:
                failures.append(f"the page asked for {page.requests}")
            if page.errors:
                failures.append(f"script errors: {page.errors}")
            check_vertex_counts(browser, zigzag_pages(viewer, work), work, failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
