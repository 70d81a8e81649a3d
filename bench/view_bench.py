#!/usr/bin/env python3
"""Reads, checks and draws the CLS file of a generated program with ranvek-view,
several times, and prints the median throughput, the peak resident memory and
the size of the picture.

    bench/view_bench.py [--bin-dir build/bench] [--blocks 1000 100000 1000000]
                        [--runs 5] [--seed 7]

For every size: ranvek_generate writes the control program and the answers
into a temporary folder, build/bench/ranvek converts it (as in
convert_bench.py), and ranvek-view then reads SURF.cls and writes SURF.svg
beside it.  The time is the whole run of ranvek-view, start to end; the
processor time is its user and system time as the kernel counts them; the peak
resident set is what GNU time (/usr/bin/time, package time) reports for it in
one more run, not timed (GNU time's own start would count), "-" where GNU time
is missing.
Throughput is the size of the CLS file in MB (10^6 bytes) divided by the
median time; on a machine busy with other work the processor time tells more.
A picture larger than 5 MB fails.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from convert_bench import CLS_NAME, PROGRAM_NAME, run_once

PICTURE_NAME = "SURF.svg"
LARGEST_PICTURE = 5_000_000


def view_once(viewer, folder, gnu_time):
    """Seconds of one run of ranvek-view, its processor seconds and its peak
    resident set in kB (None without GNU time)."""
    command = [viewer, CLS_NAME]
    if gnu_time:
        command = [gnu_time, "-f", "%M", "-o", os.path.join(folder, "peak")] + command
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=folder, stdout=subprocess.DEVNULL)
    # The processor time of the child and of what it waited for (GNU time's
    # own is a few hundred microseconds), to the microsecond.
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode not in (0, 1):  # 1: the checks found something, the picture is drawn
        sys.exit(f"ranvek-view ended with status {child.returncode}")
    processor = usage.ru_utime + usage.ru_stime
    if not gnu_time:
        return elapsed, processor, None
    with open(os.path.join(folder, "peak")) as f:
        return elapsed, processor, int(f.read().split()[-1])


def programs(bin_dir):
    """ranvek_generate, ranvek and ranvek-view of a benchmark build; the
    script ends, saying how to build them, when one is missing."""
    found = (os.path.join(bin_dir, "bench", "ranvek_generate"), os.path.join(bin_dir, "ranvek"),
             os.path.join(bin_dir, "ranvek-view"))
    for path in found:
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} not found: cmake --preset bench && cmake --build build/bench")
    return found


def make_cls(generator, converter, folder, blocks, seed):
    """SURF.cls of a generated program of `blocks` blocks, in `folder`; its size in bytes."""
    program = os.path.join(folder, PROGRAM_NAME)
    answers = os.path.join(folder, "answers")
    subprocess.run([generator, "--blocks", str(blocks), "--seed", str(seed), "--out", program,
                    "--answers", answers], check=True)
    run_once(converter, folder, answers)
    return os.path.getsize(os.path.join(folder, CLS_NAME))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin-dir", default=os.path.join(os.path.dirname(__file__), "..", "build", "bench"))
    parser.add_argument("--blocks", type=int, nargs="+", default=[1_000_000])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()

    generator, converter, viewer = programs(os.path.abspath(args.bin_dir))
    gnu_time = shutil.which("time", path="/usr/bin")

    print(f"{'blocks':>9} {'CLS MB':>8} {'median s':>9} {'MB/s':>8} {'min MB/s':>9} {'max MB/s':>9} "
          f"{'CPU MB/s':>9} {'peak RSS MB':>12} {'SVG MB':>7}")
    failed = False
    with tempfile.TemporaryDirectory(prefix="ranvek-view-bench-") as folder:
        for blocks in args.blocks:
            size = make_cls(generator, converter, folder, blocks, args.seed)
            times, processor = [], []
            for _ in range(args.runs):
                elapsed, seconds, _ = view_once(viewer, folder, None)
                times.append(elapsed)
                processor.append(seconds)
            # The peak in a run of its own: GNU time's start would count in the time.
            peaks = [view_once(viewer, folder, gnu_time)[2]] if gnu_time else []
            picture = os.path.getsize(os.path.join(folder, PICTURE_NAME))
            megabytes = size / 1e6
            median = statistics.median(times)
            peak = f"{max(peaks) / 1024:.2f}" if gnu_time else "-"
            cpu_rate = f"{megabytes / statistics.median(processor):.1f}"
            print(f"{blocks:>9} {megabytes:>8.2f} {median:>9.4f} {megabytes / median:>8.1f} "
                  f"{megabytes / max(times):>9.1f} {megabytes / min(times):>9.1f} {cpu_rate:>9} {peak:>12} "
                  f"{picture / 1e6:>7.2f}", flush=True)
            if picture > LARGEST_PICTURE:
                print(f"the picture of {blocks} blocks has {picture} bytes, more than {LARGEST_PICTURE}")
                failed = True
            for name in (CLS_NAME, PICTURE_NAME):
                os.remove(os.path.join(folder, name))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
