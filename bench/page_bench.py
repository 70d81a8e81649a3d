#!/usr/bin/env python3
"""The page of a generated program's CLS file (ranvek-view --html): its size,
the time ranvek-view takes to write it, and the time the page takes to draw
itself in headless chromium.

    bench/page_bench.py [--bin-dir build/bench] [--blocks 1000000] [--runs 5] [--seed 7]

ranvek_generate and ranvek make SURF.cls as in view_bench.py; ranvek-view
--html writes SURF.html beside it.  Each run opens the page in a fresh tab of
one headless chromium (tests/view/browser.py) and waits for data-ready on
<html>, which holds the milliseconds from the start of the navigation to the
end of the first drawing (performance.now() in the page); the wall time from
the navigation's command to the attribute is printed too.  A page larger
than 10 MB or a median time to data-ready over 2 s fails.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "view"))
from browser import Browser, find_chromium  # noqa: E402
from convert_bench import CLS_NAME  # noqa: E402
from view_bench import make_cls, programs  # noqa: E402

PAGE_NAME = "SURF.html"
LARGEST_PAGE = 10_000_000
SLOWEST_READY_MS = 2000


def save_screenshot(page, path):
    """The whole page with a move of the top view under the pointer, its line shown."""
    point = page.evaluate("ranvekPage.screenOf(0, ranvekPage.vertex(Math.floor(ranvekPage.vertices * 0.42)))")
    page.mouse("mouseMoved", point["x"], point["y"])
    page.settle()
    with open(path, "wb") as f:
        f.write(page.screenshot())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin-dir", default=os.path.join(os.path.dirname(__file__), "..", "build", "bench"))
    parser.add_argument("--blocks", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--screenshot", help="saves the page with a move's line shown, as PNG")
    args = parser.parse_args()

    generator, converter, viewer = programs(os.path.abspath(args.bin_dir))
    if find_chromium() is None:
        sys.exit("no chromium (Debian package chromium)")

    with tempfile.TemporaryDirectory(prefix="ranvek-page-bench-") as folder:
        cls_size = make_cls(generator, converter, folder, args.blocks, args.seed)
        writing = []
        for _ in range(args.runs):
            start = time.perf_counter()
            status = subprocess.run([viewer, "--html", CLS_NAME], cwd=folder, stdout=subprocess.DEVNULL).returncode
            writing.append(time.perf_counter() - start)
            if status not in (0, 1):
                sys.exit(f"ranvek-view ended with status {status}")
        page_path = os.path.join(folder, PAGE_NAME)
        size = os.path.getsize(page_path)
        ready, wall = [], []
        with Browser() as browser:
            for _ in range(args.runs):
                start = time.perf_counter()
                page = browser.open("file://" + page_path, 1280, 800, watch_network=False)
                ready.append(int(page.wait_for("document.documentElement.dataset.ready", timeout=60)))
                wall.append(time.perf_counter() - start)
                vertices = page.evaluate("ranvekPage.vertices")
                if page.errors:
                    sys.exit(f"script errors: {page.errors}")
                if args.screenshot and len(ready) == args.runs:
                    save_screenshot(page, args.screenshot)
                page.call("Page.close")

    print(f"{'blocks':>9} {'CLS MB':>8} {'page MB':>8} {'vertices':>9} {'write s':>8} "
          f"{'ready ms':>9} {'min ms':>7} {'max ms':>7} {'wall s':>7}")
    median_ready = statistics.median(ready)
    print(f"{args.blocks:>9} {cls_size / 1e6:>8.2f} {size / 1e6:>8.2f} {vertices:>9} "
          f"{statistics.median(writing):>8.3f} {median_ready:>9.0f} {min(ready):>7} {max(ready):>7} "
          f"{statistics.median(wall):>7.2f}")
    failed = False
    if size > LARGEST_PAGE:
        print(f"the page has {size} bytes, more than {LARGEST_PAGE}")
        failed = True
    if median_ready > SLOWEST_READY_MS:
        print(f"the page took {median_ready} ms to data-ready, more than {SLOWEST_READY_MS}")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
