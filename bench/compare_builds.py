#!/usr/bin/env python3
"""Converts the same control programs with two builds of a program and
compares every byte they write: the CLS file and the console.

    bench/compare_builds.py OLD-PROGRAM NEW-PROGRAM [--generator build/bench/bench/ranvek_generate]
                            [--blocks 1 10 1000 100000 1000000] [--seeds 1 2 3 7]
                            [--controllers 1 2 3] [--programs FILE...]

Generated programs come in both line ends and for every controller given
(the answers are the generator's, with the controller number changed):
НЕЙРОН, NS-720 (arc centres as sums) and INDRAMAT (arc planes).  Files given
with --programs (a fuzz corpus, say) are converted as they are, under every
controller, with the answers of a small generated program.  Prints one line
per conversion that differs and a count; ends with status 1 on a difference.
"""
import argparse
import os
import subprocess
import sys
import tempfile

PROGRAM_NAME = "SURF.UP"
CLS_NAME = "SURF.cls"


def convert(executable, folder, answers):
    """The console output and the CLS file of one conversion."""
    cls = os.path.join(folder, CLS_NAME)
    if os.path.exists(cls):
        os.remove(cls)
    run = subprocess.run([executable], input=answers, capture_output=True, cwd=folder, timeout=600)
    with open(cls, "rb") as f:
        return run.returncode, run.stdout, f.read()


def with_controller(answers, controller):
    lines = answers.split(b"\n")
    lines[1] = str(controller).encode()
    return b"\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--generator", default=os.path.join(here, "..", "build", "bench", "bench", "ranvek_generate"))
    parser.add_argument("--blocks", type=int, nargs="*", default=[1, 10, 1000, 100000, 1000000])
    parser.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3, 7])
    parser.add_argument("--controllers", type=int, nargs="+", default=[1, 2, 3])
    parser.add_argument("--programs", nargs="*", default=[])
    args = parser.parse_args()

    compared = differed = 0
    with tempfile.TemporaryDirectory(prefix="ranvek-compare-") as folder:
        program = os.path.join(folder, PROGRAM_NAME)
        answer_file = os.path.join(folder, "answers")

        def check(label, answers):
            nonlocal compared, differed
            for controller in args.controllers:
                given = with_controller(answers, controller)
                compared += 1
                if convert(args.old, folder, given) != convert(args.new, folder, given):
                    differed += 1
                    print(f"DIFFERENCE {label}, controller {controller}", flush=True)

        for blocks in args.blocks:
            for seed in args.seeds:
                for crlf in (False, True):
                    subprocess.run([args.generator, "--blocks", str(blocks), "--seed", str(seed), "--out", program,
                                    "--answers", answer_file] + (["--crlf"] if crlf else []), check=True)
                    with open(answer_file, "rb") as f:
                        answers = f.read()
                    check(f"{blocks} blocks, seed {seed}, {'CR LF' if crlf else 'LF'}", answers)
        if args.programs:
            # The answers of a small program: its tool dialogues answer any tool change.
            subprocess.run([args.generator, "--blocks", "10", "--out", program, "--answers", answer_file], check=True)
            with open(answer_file, "rb") as f:
                answers = f.read()
            tool_answers = answers.split(b"\n")[3]
            answers = b"\n".join(answers.split(b"\n")[:3] + [tool_answers] * 200) + b"\n"
            for path in args.programs:
                with open(path, "rb") as source, open(program, "wb") as target:
                    target.write(source.read())
                check(path, answers)
    print(f"{compared} conversions compared, {differed} differed")
    return 1 if differed else 0


if __name__ == "__main__":
    sys.exit(main())
