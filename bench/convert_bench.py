#!/usr/bin/env python3
"""Converts generated control programs through the real program, several times
each, and prints the median throughput and the peak resident memory.

    bench/convert_bench.py [--bin-dir build/bench] [--blocks 1000 100000 1000000]
                           [--runs 5] [--seed 7] [--line-ends lf crlf]
                           [--program ranvek] [--baseline OTHER-BUILD/ranvek]

For every size and line end: ranvek_generate writes the program and the
answers into a temporary folder; the program is started there with the
answers piped to it, and its wall-clock time (start to the completion
message) and its peak resident set (VmHWM, read while it waits for the closing
key) are taken.  Throughput is the size of the control program in MB (10^6
bytes) divided by the median time.

A loaded machine slows every program alike, so each run is paired with
runs of second programs on the same file, one after the other, and their
ratio is printed as well: a byte copy of the control program (cat, through
the page cache, as the converter reads and writes) and, with --baseline,
another build of the converter (say the main branch's, built into a folder
of its own).  `x copy` is the converter's time over the copy's; `x base`
is the baseline's time over the converter's (above 1: faster than it).
"""
import argparse
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAM_NAME = "SURF.UP"  # at most 15 characters, as the program asks
CLS_NAME = "SURF.cls"
COMPLETION = "записан на диск!".encode("cp866")
QUIET_LIMIT_S = 60


def peak_resident_kb(pid):
    """The child's own peak resident set (VmHWM), in kB.  ru_maxrss of a
    finished child would also count the memory of the process it was forked
    from, which here is larger than the converter itself."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    sys.exit("no VmHWM in /proc/PID/status")


def run_once(executable, folder, answers):
    """Time from start to the completion message (both files closed), and the
    peak resident set read while the program waits for its closing key."""
    with open(answers, "rb") as f:
        answer_bytes = f.read()
    start = time.perf_counter()
    child = subprocess.Popen([executable], stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=folder)
    child.stdin.write(answer_bytes)
    child.stdin.flush()
    console = b""
    while COMPLETION not in console:
        # A program that asks for more answers than were given waits for ever.
        if not select.select([child.stdout], [], [], QUIET_LIMIT_S)[0]:
            child.kill()
            sys.exit(f"{executable} wrote nothing for {QUIET_LIMIT_S} s: waiting for an answer not given?")
        chunk = os.read(child.stdout.fileno(), 65536)
        if not chunk:
            sys.exit(f"{executable} ended without its completion message")
        console = console[-len(COMPLETION):] + chunk
    elapsed = time.perf_counter() - start
    peak = peak_resident_kb(child.pid)
    child.stdin.close()  # the end of input is the closing key
    child.stdout.read()
    if child.wait() != 0:
        sys.exit(f"{executable} ended with status {child.returncode}")
    with open(os.path.join(folder, CLS_NAME), "rb") as cls:
        cls.seek(-len(b"END-OF-PATH"), os.SEEK_END)
        if cls.read() != b"END-OF-PATH":
            sys.exit(f"{CLS_NAME} is incomplete")
    return elapsed, peak


def copy_once(folder):
    """The time of a plain byte copy of the control program to a new file."""
    start = time.perf_counter()
    with open(os.path.join(folder, PROGRAM_NAME), "rb") as source, \
            open(os.path.join(folder, "COPY.UP"), "wb") as target:
        subprocess.run(["cat"], stdin=source, stdout=target, check=True)
    elapsed = time.perf_counter() - start
    os.remove(os.path.join(folder, "COPY.UP"))
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin-dir", default=os.path.join(os.path.dirname(__file__), "..", "build", "bench"))
    parser.add_argument("--blocks", type=int, nargs="+", default=[1_000_000])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--line-ends", nargs="+", choices=["lf", "crlf"], default=["lf"],
                        help="line ends of the control program, each measured in turn")
    parser.add_argument("--crlf", action="store_true", help="the same as --line-ends crlf")
    parser.add_argument("--program", default="ranvek", help="ranvek, ranvek-b or ranvek-a")
    parser.add_argument("--baseline", help="another build of the program, measured in the same runs")
    args = parser.parse_args()
    if args.crlf:
        args.line_ends = ["crlf"]

    bin_dir = os.path.abspath(args.bin_dir)
    generator = os.path.join(bin_dir, "bench", "ranvek_generate")
    executable = os.path.join(bin_dir, args.program)
    for path in (generator, executable):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} not found: cmake --preset bench && cmake --build build/bench")
    baseline = os.path.abspath(args.baseline) if args.baseline else None
    if baseline and not os.access(baseline, os.X_OK):
        sys.exit(f"{baseline} not found")

    header = (f"{'blocks':>9} {'ends':>4} {'MB':>8} {'median s':>9} {'MB/s':>8} {'min MB/s':>9} {'max MB/s':>9} "
              f"{'peak RSS MB':>12} {'copy MB/s':>10} {'x copy':>7}")
    if baseline:
        header += f" {'base MB/s':>10} {'x base':>7} {'base RSS MB':>12}"
    print(header)
    with tempfile.TemporaryDirectory(prefix="ranvek-bench-") as folder:
        for blocks in args.blocks:
            for line_end in args.line_ends:
                program = os.path.join(folder, PROGRAM_NAME)
                answers = os.path.join(folder, "answers")
                command = [generator, "--blocks", str(blocks), "--seed", str(args.seed), "--out", program,
                           "--answers", answers]
                subprocess.run(command + (["--crlf"] if line_end == "crlf" else []), check=True)
                size = os.path.getsize(program)
                times, peaks, copies, base_times, base_peaks = [], [], [], [], []
                for _ in range(args.runs):
                    elapsed, peak = run_once(executable, folder, answers)
                    times.append(elapsed)
                    peaks.append(peak)
                    copies.append(copy_once(folder))
                    if baseline:
                        elapsed, peak = run_once(baseline, folder, answers)
                        base_times.append(elapsed)
                        base_peaks.append(peak)
                megabytes = size / 1e6
                median = statistics.median(times)
                copy = statistics.median(copies)
                line = (f"{blocks:>9} {line_end:>4} {megabytes:>8.2f} {median:>9.4f} {megabytes / median:>8.1f} "
                        f"{megabytes / max(times):>9.1f} {megabytes / min(times):>9.1f} "
                        f"{max(peaks) / 1024:>12.2f} {megabytes / copy:>10.1f} {median / copy:>7.2f}")
                if baseline:
                    base = statistics.median(base_times)
                    line += f" {megabytes / base:>10.1f} {base / median:>7.2f} {max(base_peaks) / 1024:>12.2f}"
                print(line, flush=True)
                os.remove(os.path.join(folder, CLS_NAME))


if __name__ == "__main__":
    main()
