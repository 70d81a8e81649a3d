#!/usr/bin/env python3
"""Runs two builds of ranvek-view on the same CLS files and compares every
byte they give: the report, the messages, the exit status and every file
left in the folder.

    bench/compare_view_builds.py OLD-VIEWER NEW-VIEWER [--jobs 2]
                                 [--sources cases inputs examples corpus generated random]
                                 [--random 1000] [--random-seed 1]
                                 [--cases tests/e2e/cases] [--examples examples]
                                 [--corpus fuzz/corpus/view]
                                 [--generator build/bench/bench/ranvek_generate]
                                 [--converter build/bench/ranvek]
                                 [--blocks 1 1000 100000 1000000] [--seeds 1 7]
                                 [--tolerances 0.0001] [--locale C]

For example, everything (the converter and the generator from the bench
preset), then the random files alone (a few minutes on two cores):

    bench/compare_view_builds.py /tmp/base/ranvek-view build/bench/ranvek-view
    bench/compare_view_builds.py /tmp/base/ranvek-view build/bench/ranvek-view --sources random

The files (--sources picks some of them, all by default):

  cases      every end-to-end case that runs ranvek-view, with its own
             arguments and locale (not those with a setup script), in
             cases/PROGRAM/CASE or cases/CASE;
  inputs     every CLS file in the input folder of an end-to-end case (the
             same folder and name once);
  examples   the control programs in examples/ with their answers, converted
             by the converter;
  corpus     every file of the viewer's fuzz corpus, seeds and grown;
  generated  the CLS files of generated control programs (ranvek_generate,
             converted by the converter, as in convert_bench.py) of the
             given sizes and seeds;
  random     random CLS files (bench/random_cls.py: several tools, arcs in
             every plane, helices, oddities), the same for a seed.

Every file but the cases is run in each mode: the picture (no option),
--html, --cut, --cut --html and -o - (the picture on standard output), and
the picture once more with each of --tolerances.  --cut --verbose is left
out: it prints the time the cut took.  The random files are cut with the
cell bench/random_cls.py gives each (60 to 200 cells a side), the others
with the viewer's own.  Each build runs in its own copy of the file's
folder, at the same path, with standard input empty and LC_ALL set to
--locale; afterwards the folders' trees (names, kinds, permissions, link
targets and bytes) are compared along with the exit status, the standard
output and the standard error.

Prints each run that differs with what differed, then the number of runs
and of differences; ends with status 1 when any run differs, 2 when the
files cannot be made.  A random file that differs is written again with
bench/random_cls.py --seed S --index N --out DIR.
"""
import argparse
import functools
import hashlib
import multiprocessing
import os
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
import random_cls  # noqa: E402

SOURCES = ("cases", "inputs", "examples", "corpus", "generated", "random")
MODES = (("picture", []), ("--html", ["--html"]), ("--cut", ["--cut"]),
         ("--cut --html", ["--cut", "--html"]), ("-o -", ["-o", "-"]))
TIMEOUT = 600


@dataclass(frozen=True)
class Run:
    """One comparison: the input as the summary names it, the mode, the
    viewer's arguments, where the folder comes from and the locale.
    source: ("folder", path), ("empty",), ("file", path, name) or
    ("random", seed, index)."""
    label: str
    mode: str
    arguments: tuple
    source: tuple
    locale: str


def make_folder(source, folder):
    """Fills the folder the viewer runs in."""
    kind = source[0]
    if kind == "empty":
        os.makedirs(folder)
    elif kind == "folder":
        shutil.copytree(source[1], folder, symlinks=True)
    elif kind == "file":
        os.makedirs(folder)
        shutil.copyfile(source[1], os.path.join(folder, source[2]))
    else:
        os.makedirs(folder)
        with open(os.path.join(folder, random_cls.name(source[2])), "wb") as f:
            f.write(random_text(source[1], source[2]))


@functools.lru_cache(maxsize=16)
def random_text(seed, index):
    """A random file's text, made once for the runs of its modes that a worker takes."""
    return random_cls.program(seed, index)[0]


def snapshot(folder):
    """Every name under the folder with its kind, permissions and link target
    or bytes; links are not followed."""
    tree = {}
    for root, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            kind, mode = stat.S_IFMT(info.st_mode), stat.S_IMODE(info.st_mode)
            if stat.S_ISLNK(info.st_mode):
                entry = ("link", os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                entry = ("folder", mode)
            elif stat.S_ISREG(info.st_mode):
                try:
                    with open(path, "rb") as f:
                        entry = ("file", mode, f.read())
                except OSError as error:
                    entry = ("unreadable file", mode, error.strerror)
            else:
                entry = ("special file", kind, mode)
            tree[os.path.relpath(path, folder)] = entry
    return tree


def remove(folder):
    """Removes a folder, its folders made writable first should a run leave one read-only."""
    for root, folders, _ in os.walk(folder):
        for name in folders:
            if not os.path.islink(os.path.join(root, name)):
                os.chmod(os.path.join(root, name), 0o700)
    shutil.rmtree(folder)


def outcome(viewer, run, place):
    """What one build gives in a fresh copy of the run's folder at place/run:
    the exit status, standard output and error, and the folder afterwards."""
    folder = os.path.join(place, "run")
    make_folder(run.source, folder)
    environment = dict(os.environ, LC_ALL=run.locale)
    try:
        result = subprocess.run([viewer, *run.arguments], cwd=folder, env=environment,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        status, output, errors = result.returncode, result.stdout, result.stderr
    except subprocess.TimeoutExpired as expired:
        status, output, errors = f"killed after {TIMEOUT} s", expired.stdout or b"", expired.stderr or b""
    tree = snapshot(folder)
    remove(folder)
    return {"status": status, "stdout": output, "stderr": errors, "tree": tree}


def shown(name):
    """A file name fit to print: control characters and stray bytes escaped."""
    return "".join(c if c.isprintable() else ascii(c)[1:-1] for c in name)


def bytes_differ(old, new):
    """Two byte strings' sizes and where they first differ."""
    same, block = 0, 65536
    while old[same:same + block] == new[same:same + block] and same < min(len(old), len(new)):
        same += block
    while same < min(len(old), len(new)) and old[same] == new[same]:
        same += 1
    return f"{len(old)} against {len(new)} bytes, first difference at byte {same}"


def described(entry):
    """A tree entry in words: its kind, then permissions in octal, a link's target."""
    return " ".join(oct(v) if isinstance(v, int) else repr(v)[:60] for v in entry)


def entry_differs(name, old, new):
    if old is None:
        return f"{shown(name)} only in the new build's folder"
    if new is None:
        return f"{shown(name)} only in the old build's folder"
    if old[0] == new[0] == "file" and old[1] == new[1]:
        return f"{shown(name)}: {bytes_differ(old[2], new[2])}"
    return f"{shown(name)}: {described(old)} against {described(new)}"


def differences(old, new):
    """What differs between two builds' outcomes, in words; empty when nothing does."""
    found = []
    if old["status"] != new["status"]:
        found.append(f"exit status {old['status']} against {new['status']}")
    for stream in ("stdout", "stderr"):
        if old[stream] != new[stream]:
            found.append(f"{stream}: {bytes_differ(old[stream], new[stream])}")
    for name in sorted(old["tree"].keys() | new["tree"].keys()):
        entries = old["tree"].get(name), new["tree"].get(name)
        if entries[0] != entries[1]:
            found.append(entry_differs(name, *entries))
    return found


VIEWERS = {}


def start_worker(old, new):
    VIEWERS.update(old=old, new=new)


def compare(numbered):
    """A worker's task: the run's number and what differed."""
    number, run = numbered
    with tempfile.TemporaryDirectory(prefix="ranvek-view-compare-") as place:
        try:
            old = outcome(VIEWERS["old"], run, place)
            new = outcome(VIEWERS["new"], run, place)
        except OSError as error:  # the file gone, a viewer missing
            return number, [f"not run: {error}"]
    return number, differences(old, new)


def mode_runs(label, source, name, args, cell=None):
    """The runs of one file in every mode, the cut with the given cell or the viewer's own."""
    runs = []
    for mode, options in MODES:
        if cell is not None and "--cut" in options:
            options = options + ["--cell", cell]
            mode = shlex.join(options)
        runs.append(Run(label, mode, (*options, name), source, args.locale))
    for tolerance in args.tolerances:
        runs.append(Run(label, f"--tolerance {tolerance}", ("--tolerance", tolerance, name), source, args.locale))
    return runs


def case_folders(cases):
    """The end-to-end cases under the folder (each a folder with a cmd), by
    their path in it, cases/PROGRAM/CASE or cases/CASE."""
    found = []
    for root, folders, files in os.walk(cases):
        folders.sort()
        if "cmd" in files:
            found.append((os.path.relpath(root, cases), root))
            folders.clear()
    return found


def case_runs(args, work):
    """Every end-to-end case that runs ranvek-view, with its arguments and locale."""
    runs = []
    for case, folder in case_folders(args.cases):
        cmd = os.path.join(folder, "cmd")
        if os.path.exists(os.path.join(folder, "setup")):
            continue
        with open(cmd, "rb") as f:
            program, *arguments = shlex.split(f.read().decode())
        if program != "ranvek-view":
            continue
        locale = "C"
        if os.path.exists(os.path.join(folder, "locale")):
            with open(os.path.join(folder, "locale")) as f:
                locale = f.read().strip()
        given = os.path.join(folder, "input")
        source = ("folder", given) if os.path.isdir(given) else ("empty",)
        runs.append(Run(f"case {case}", shlex.join(arguments) or "(no arguments)", tuple(arguments), source, locale))
    return runs


def folder_digest(folder):
    """A digest of a folder's names, kinds, link targets and bytes (links not followed)."""
    digest = hashlib.sha256()
    for name, entry in sorted(snapshot(folder).items()):
        digest.update(repr((name, entry)).encode("utf-8", "surrogateescape"))
    return digest.hexdigest()


def input_runs(args, work):
    """Every CLS file (a file or a link) in the input folder of an end-to-end
    case, in every mode; a folder and name that several cases share once."""
    shared = {}
    for case, folder in case_folders(args.cases):
        given = os.path.join(folder, "input")
        if not os.path.isdir(given):
            continue
        digest = folder_digest(given)
        for root, _, files in os.walk(given):
            for name in sorted(files):
                if name.lower().endswith(".cls"):
                    relative = os.path.relpath(os.path.join(root, name), given)
                    shared.setdefault((digest, relative), []).append((case, given))
    runs = []
    for (_, relative), cases in shared.items():
        others = f" (and {len(cases) - 1} more cases)" if len(cases) > 1 else ""
        (case, given), = cases[:1]
        runs += mode_runs(f"input {case}/{relative}{others}", ("folder", given), relative, args)
    return runs


def fail(message):
    print(f"compare_view_builds: {message}", file=sys.stderr)
    sys.exit(2)


def needed(path, what):
    if not os.access(path, os.X_OK):
        fail(f"no {what} at {path}: build the bench preset, give its path or leave its files out with --sources")
    return path


def convert(converter, answers, work):
    """The CLS files the converter writes in work answering from the file answers."""
    before = set(os.listdir(work))
    with open(answers, "rb") as f:
        result = subprocess.run([converter], stdin=f, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    made = sorted(n for n in set(os.listdir(work)) - before if n.lower().endswith(".cls"))
    if result.returncode != 0 or not made:
        fail(f"{converter} < {answers} gave status {result.returncode} and no CLS file: {result.stderr.decode()}")
    return [os.path.join(work, name) for name in made]


def example_runs(args, work):
    """The examples' control programs converted with their answers (NAME.answers), and
    any CLS file among them, in every mode."""
    runs = []
    for name in sorted(os.listdir(args.examples)):
        path = os.path.join(args.examples, name)
        if name.lower().endswith(".cls"):
            runs += mode_runs(f"example {name}", ("file", path, name), name, args)
        elif name.endswith(".answers"):
            folder = os.path.join(work, "example-" + name)
            shutil.copytree(args.examples, folder)
            for cls in convert(needed(args.converter, "converter"), path, folder):
                label = f"example {name[:-len('.answers')]}, converted"
                runs += mode_runs(label, ("file", cls, os.path.basename(cls)), os.path.basename(cls), args)
    return runs


def corpus_runs(args, work):
    """Every file of the fuzz corpus as SURF.cls, in every mode."""
    runs = []
    for root, _, names in sorted(os.walk(args.corpus)):
        for name in sorted(names):
            path = os.path.join(root, name)
            runs += mode_runs(f"corpus {os.path.relpath(path, args.corpus)}", ("file", path, "SURF.cls"),
                              "SURF.cls", args)
    return runs


def generated_runs(args, work):
    """The generated programs of each size and seed, converted, in every mode."""
    runs = []
    for blocks in args.blocks:
        for seed in args.seeds:
            folder = os.path.join(work, f"generated-{blocks}-{seed}")
            os.makedirs(folder)
            answers = os.path.join(folder, "answers")
            generator = [needed(args.generator, "generator"), "--blocks", str(blocks), "--seed", str(seed),
                         "--out", os.path.join(folder, "SURF.UP"), "--answers", answers]
            if subprocess.run(generator).returncode != 0:
                fail(f"{shlex.join(generator)} failed")
            cls, = convert(needed(args.converter, "converter"), answers, folder)
            runs += mode_runs(f"{blocks} blocks, seed {seed}", ("file", cls, "SURF.cls"), "SURF.cls", args)
    return runs


def random_runs(args, work):
    """The random files of the seed, in every mode, cut with each file's own cell."""
    runs = []
    for index in range(args.random):
        _, cell = random_cls.program(args.random_seed, index)
        label = f"random {random_cls.name(index)} (seed {args.random_seed}, index {index})"
        runs += mode_runs(label, ("random", args.random_seed, index), random_cls.name(index), args, cell)
    return runs


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], epilog=__doc__.split("\n\n", 1)[1],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old", help="the old build's ranvek-view")
    parser.add_argument("new", help="the new build's ranvek-view")
    parser.add_argument("--jobs", type=int, default=2, metavar="N", help="runs at a time (default 2)")
    parser.add_argument("--sources", nargs="+", choices=SOURCES, default=list(SOURCES), metavar="SOURCE",
                        help=f"some of {', '.join(SOURCES)} (default all)")
    parser.add_argument("--random", type=int, default=1000, metavar="N", help="random files (default 1000)")
    parser.add_argument("--random-seed", type=int, default=1, metavar="S", help="their seed (default 1)")
    parser.add_argument("--cases", default=os.path.join(ROOT, "tests", "e2e", "cases"), metavar="FOLDER",
                        help="the end-to-end cases (default tests/e2e/cases)")
    parser.add_argument("--examples", default=os.path.join(ROOT, "examples"), metavar="FOLDER",
                        help="the examples (default examples)")
    parser.add_argument("--corpus", default=os.path.join(ROOT, "fuzz", "corpus", "view"), metavar="FOLDER",
                        help="the viewer's fuzz corpus (default fuzz/corpus/view)")
    parser.add_argument("--generator", default=os.path.join(ROOT, "build", "bench", "bench", "ranvek_generate"),
                        metavar="PROGRAM", help="ranvek_generate (default build/bench/bench/ranvek_generate)")
    parser.add_argument("--converter", default=os.path.join(ROOT, "build", "bench", "ranvek"), metavar="PROGRAM",
                        help="ranvek, for the examples and the generated programs (default build/bench/ranvek)")
    parser.add_argument("--blocks", type=int, nargs="*", default=[1, 1000, 100000, 1000000], metavar="N",
                        help="sizes of the generated programs (default 1 1000 100000 1000000)")
    parser.add_argument("--seeds", type=int, nargs="*", default=[1, 7], metavar="S",
                        help="their seeds (default 1 7)")
    parser.add_argument("--tolerances", nargs="*", default=["0.0001"], metavar="MM",
                        help="the picture once more with each (default 0.0001)")
    parser.add_argument("--locale", default="C", metavar="LOCALE",
                        help="LC_ALL of the runs but the cases' (default C, as the cases)")
    args = parser.parse_args()
    for viewer in (args.old, args.new):
        if not os.access(viewer, os.X_OK):
            fail(f"{viewer} is not a program")
    return args


def all_runs(args, work):
    """The runs of the sources asked for and how many each source gives."""
    makers = {"cases": case_runs, "inputs": input_runs, "examples": example_runs,
              "corpus": corpus_runs, "generated": generated_runs, "random": random_runs}
    made = {source: makers[source](args, work) for source in SOURCES if source in args.sources}
    counts = {source: len(some) for source, some in made.items()}
    return [run for some in made.values() for run in some], counts


def size(run):
    """The size of a run's file where it is one, else 0."""
    return os.path.getsize(run.source[1]) if run.source[0] == "file" else 0


def compare_all(args, runs):
    """Every run's differences, in the runs' order; a line of progress on
    standard error at each tenth.  The largest files go first, so that the
    pool does not end on one of them."""
    found = [None] * len(runs)
    step = max(len(runs) // 10, 1)
    order = sorted(enumerate(runs), key=lambda numbered: -size(numbered[1]))
    viewers = os.path.abspath(args.old), os.path.abspath(args.new)
    with multiprocessing.Pool(args.jobs, start_worker, viewers) as pool:
        for done, (number, differed) in enumerate(pool.imap_unordered(compare, order), 1):
            found[number] = differed
            if done % step == 0 or done == len(runs):
                count = sum(1 for d in found if d)
                print(f"{done} of {len(runs)} runs, {count} differed", file=sys.stderr, flush=True)
    return found


def summary(runs, counts, found, seconds, jobs):
    """Each run that differed with what differed, then the counts."""
    differed = [(run, what) for run, what in zip(runs, found) if what]
    for run, what in differed:
        print(f"DIFFERENCE {shown(run.label)} [{shown(run.mode)}]: {'; '.join(what)}")
    sources = ", ".join(f"{source} {count}" for source, count in counts.items())
    print(f"{len(runs)} runs compared ({sources}) in {seconds:.0f} s on {jobs} processes: {len(differed)} differed")
    return 1 if differed else 0


def main():
    args = arguments()
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="ranvek-view-files-") as work:
        runs, counts = all_runs(args, work)
        found = compare_all(args, runs)
    return summary(runs, counts, found, time.monotonic() - started, args.jobs)


if __name__ == "__main__":
    sys.exit(main())
