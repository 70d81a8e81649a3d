#!/usr/bin/env python3
"""Cuts the stock of a generated program with ranvek-view --cut, several
times, and prints the wall time, the simulation's own time and cells per
second, the processor time, the peak resident memory and the picture's size;
every run must give the same report and the same picture, byte for byte.

    bench/cut_bench.py [--bin-dir build/bench] [--blocks 1000000] [--runs 3] [--seed 7]

ranvek_generate writes the control program, build/bench/ranvek converts it
(as in convert_bench.py), and ranvek-view --cut --verbose then reads SURF.cls
with the stock and cell it chooses.  "cut s" and "Mcells/s" are the report's
own line (the batches of moves cut, threads included); a cell is counted each
time a move looks at it.  The peak resident set is what GNU time
(/usr/bin/time, package time) reports, "-" where it is missing.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from convert_bench import CLS_NAME, PROGRAM_NAME, run_once
from view_bench import programs

PICTURE_NAME = "SURF.svg"
TIMING = re.compile(rb"^\S+: ([0-9.]+) \S+, \S+ ([0-9]+), ([0-9.]+) ")


def cut_once(viewer, folder, gnu_time):
    """Wall seconds, processor seconds, peak kB (None without GNU time), the
    report without its timing line, and the report's timing numbers."""
    command = [viewer, "--cut", "--verbose", CLS_NAME]
    if gnu_time:
        command = [gnu_time, "-f", "%M", "-o", os.path.join(folder, "peak")] + command
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=folder, stdout=subprocess.PIPE)
    report = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit(f"ranvek-view ended with status {os.waitstatus_to_exitcode(status)}")
    # The one line that changes from run to run: the time the cutting took,
    # "<word>: S <unit>, <word> CELLS, RATE <unit>".
    seconds = cells = rate = None
    kept = []
    for line in report.split(b"\n"):
        found = TIMING.match(line)
        if found:
            seconds, cells, rate = float(found[1]), int(found[2]), float(found[3])
        else:
            kept.append(line)
    processor = usage.ru_utime + usage.ru_stime
    peak = None
    if gnu_time:
        with open(os.path.join(folder, "peak")) as f:
            peak = int(f.read().split()[-1])
    return elapsed, processor, peak, b"\n".join(kept), (seconds, cells, rate)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin-dir", default=os.path.join(os.path.dirname(__file__), "..", "build", "bench"))
    parser.add_argument("--blocks", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()

    generator, converter, viewer = programs(args.bin_dir)
    gnu_time = shutil.which("time", path="/usr/bin")

    with tempfile.TemporaryDirectory(prefix="ranvek-cut-bench-") as folder:
        program = os.path.join(folder, PROGRAM_NAME)
        answers = os.path.join(folder, "answers")
        subprocess.run([generator, "--blocks", str(args.blocks), "--seed", str(args.seed), "--out", program,
                        "--answers", answers], check=True)
        run_once(converter, folder, answers)
        print(f"{'run':>4} {'wall s':>8} {'CPU s':>8} {'cut s':>8} {'Mcells':>9} {'Mcells/s':>9} "
              f"{'peak RSS MB':>12} {'SVG MB':>7}")
        first = None
        walls = []
        for run in range(1, args.runs + 1):
            elapsed, processor, peak, report, (seconds, cells, rate) = cut_once(viewer, folder, gnu_time)
            with open(os.path.join(folder, PICTURE_NAME), "rb") as f:
                picture = f.read()
            if first is None:
                first = (report, picture)
            elif (report, picture) != first:
                sys.exit(f"run {run}: the report or the picture differs from the first run's")
            walls.append(elapsed)
            peak_text = f"{peak / 1024:.1f}" if peak is not None else "-"
            print(f"{run:>4} {elapsed:>8.3f} {processor:>8.3f} {seconds:>8.3f} {cells / 1e6:>9.1f} {rate:>9.1f} "
                  f"{peak_text:>12} {len(picture) / 1e6:>7.2f}", flush=True)
        print(f"median wall {statistics.median(walls):.3f} s; every run gave the same report and picture")
    return 0


if __name__ == "__main__":
    sys.exit(main())
