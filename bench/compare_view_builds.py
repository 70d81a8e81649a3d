#!/usr/bin/env python3
"""Runs two builds of ranvek-view on the same CLS files and compares every
byte they give: the report, the messages, the exit status and the picture.

    bench/compare_view_builds.py OLD-VIEWER NEW-VIEWER [--cases tests/e2e/cases]
                                 [--corpus fuzz/corpus/view]
                                 [--generator build/bench/bench/ranvek_generate]
                                 [--converter build/bench/ranvek]
                                 [--blocks 1 1000 100000 1000000] [--seeds 1 7]
                                 [--tolerances 0.01 0.0001]

The files: the input of every end-to-end case that runs ranvek-view (with its
own arguments), every file of the viewer's fuzz corpus, and the CLS files of
generated control programs (converted by the converter, as in
convert_bench.py) of the given sizes and seeds.  The corpus and the generated
files are drawn with each tolerance given.  Prints one line per run that
differs and a count; ends with status 1 on a difference.
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")


def run(viewer, source, arguments):
    """Everything one run gives: status, console, messages and the folder's files afterwards."""
    with tempfile.TemporaryDirectory(prefix="ranvek-view-compare-") as folder:
        shutil.copytree(source, folder, dirs_exist_ok=True, symlinks=True)
        result = subprocess.run([viewer] + arguments, cwd=folder, capture_output=True, timeout=600)
        files = {}
        for root, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(root, name)
                if not os.path.islink(path) and os.path.isfile(path):
                    with open(path, "rb") as f:
                        files[os.path.relpath(path, folder)] = f.read()
        return result.returncode, result.stdout, result.stderr, files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--cases", default=os.path.join(ROOT, "tests", "e2e", "cases"))
    parser.add_argument("--corpus", default=os.path.join(ROOT, "fuzz", "corpus", "view"))
    parser.add_argument("--generator", default=os.path.join(ROOT, "build", "bench", "bench", "ranvek_generate"))
    parser.add_argument("--converter", default=os.path.join(ROOT, "build", "bench", "ranvek"))
    parser.add_argument("--blocks", type=int, nargs="*", default=[1, 1000, 100000, 1000000])
    parser.add_argument("--seeds", type=int, nargs="*", default=[1, 7])
    parser.add_argument("--tolerances", nargs="+", default=["0.01", "0.0001"])
    args = parser.parse_args()
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)

    compared = differed = 0

    def check(label, source, arguments):
        nonlocal compared, differed
        compared += 1
        if run(old, source, arguments) != run(new, source, arguments):
            differed += 1
            print(f"DIFFERENCE {label}: {shlex.join(arguments)}", flush=True)

    for case in sorted(os.listdir(args.cases)):
        folder = os.path.join(args.cases, case)
        cmd = os.path.join(folder, "cmd")
        if not os.path.exists(cmd) or os.path.exists(os.path.join(folder, "setup")):
            continue
        with open(cmd, "rb") as f:
            program, *arguments = shlex.split(f.read().decode())
        if program == "ranvek-view":
            with tempfile.TemporaryDirectory(prefix="ranvek-view-empty-") as empty:
                given = os.path.join(folder, "input")
                check(f"case {case}", given if os.path.isdir(given) else empty, arguments)

    with tempfile.TemporaryDirectory(prefix="ranvek-view-files-") as source:
        cls = os.path.join(source, "SURF.cls")
        corpus = sorted(os.path.join(root, name) for root, _, names in os.walk(args.corpus) for name in names)
        for path in corpus:
            shutil.copyfile(path, cls)
            for tolerance in args.tolerances:
                check(f"corpus {os.path.relpath(path, args.corpus)}", source, ["--tolerance", tolerance, "SURF.cls"])
        for blocks in args.blocks:
            for seed in args.seeds:
                with tempfile.TemporaryDirectory(prefix="ranvek-view-generated-") as work:
                    answers = os.path.join(work, "answers")
                    subprocess.run([args.generator, "--blocks", str(blocks), "--seed", str(seed),
                                    "--out", os.path.join(work, "SURF.UP"), "--answers", answers], check=True)
                    with open(answers, "rb") as f:
                        subprocess.run([args.converter], stdin=f, cwd=work, stdout=subprocess.DEVNULL, check=True)
                    shutil.move(os.path.join(work, "SURF.cls"), cls)
                for tolerance in args.tolerances:
                    check(f"{blocks} blocks, seed {seed}", source, ["--tolerance", tolerance, "SURF.cls"])
    print(f"{compared} runs compared, {differed} differed")
    return 1 if differed else 0


if __name__ == "__main__":
    sys.exit(main())
