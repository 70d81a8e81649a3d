#!/usr/bin/env python3
"""Writes seed inputs for the fuzz targets from the examples and the end-to-end cases.

    fuzz/seeds.py OUT      writes OUT/conversion/, OUT/scan_word/ and OUT/view/

conversion: every case whose typed name is a file of its input/ folder gives a
session of its program and a run of the converter alone; the worked example
also gives a session that ends its answers before each prompt in turn, for
each program.  scan_word: every distinct line of those control programs,
asked for each letter the block reader asks for, with its buffer's capacity.
view: every CLS file of the end-to-end cases up to 64 KB, written by the
programs (expected/) or given to ranvek-view (input/).
The input formats are described at the top of each target's source.
"""
import glob
import hashlib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEPARATOR = b"\xff\xff"
EDITIONS = {"ranvek": 0, "ranvek-b": 1, "ranvek-a": 2}
TYPED_AT_TERMINAL = 64
CONVERTER_ALONE = 4
# Letters of the block reader and the capacity of the buffer each one gets.
LETTERS = [(b"X", 20), (b"Y", 20), (b"Z", 20), (b"I", 20), (b"J", 20), (b"K", 20),
           (b"\x92", 12), (b"T", 12), (b"F", 12), (b"G", 12)]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def cases():
    """(edition, control program, answers after the typed name) of every usable case."""
    found = [(0, read(os.path.join(ROOT, "examples", "DET.UP")), read(os.path.join(ROOT, "examples", "DET.answers")))]
    cases_dir = os.path.join(ROOT, "tests", "e2e", "cases")
    for name in sorted(os.listdir(cases_dir)):
        case = os.path.join(cases_dir, name)
        stdin = os.path.join(case, "stdin")
        if not os.path.isfile(stdin) or os.path.exists(os.path.join(case, "setup")):
            continue
        cmd = os.path.join(case, "cmd")
        edition = EDITIONS.get(read(cmd).decode().split()[0] if os.path.exists(cmd) else "ranvek", 0)
        answers = read(stdin)
        words = answers.split()
        if not words:
            continue
        program = os.path.join(case, "input", words[0].decode("latin-1"))
        # A link may stand for a file that cannot be read (a read-error case).
        if os.path.isfile(program) and not os.path.islink(program):
            found.append((edition, read(program), answers))
    return found


def after_words(text, count):
    """text without its first `count` white-space separated words."""
    match = re.match(rb"(\s*\S+){%d}" % count, text)
    return text[match.end():] if match else b""


def conversion_seeds():
    seeds = []
    for edition, program, answers in cases():
        if SEPARATOR in program:
            continue
        rest = after_words(answers, 1)
        seeds.append(bytes([edition]) + program + SEPARATOR + rest)
        words = answers.split()
        controller = int(words[1]) if len(words) > 1 and words[1].isdigit() and int(words[1]) < 8 else 1
        seeds.append(bytes([edition | CONVERTER_ALONE | controller << 3]) + program + SEPARATOR + after_words(answers, 2))
    # The worked example with its answers ending before each prompt in turn.
    program = read(os.path.join(ROOT, "examples", "DET.UP"))
    words = read(os.path.join(ROOT, "examples", "DET.answers")).split()[1:]
    for edition in EDITIONS.values():
        for count in range(len(words) + 1):
            seeds.append(bytes([edition]) + program + SEPARATOR + b"\n".join(words[:count]))
    # Answers typed at a UTF-8 terminal: Cyrillic letters, one beyond code
    # page 866, broken sequences, a Cyrillic closing key.
    typed = ["0 0 100 1 10 2мм 50 0 0".encode(), b"0 0 100 1 1\xd0 \xf0\x9f\x98\x80 50\xd0\xd0\x96 0 \xff"]
    for answers in typed:
        seeds.append(bytes([TYPED_AT_TERMINAL | CONVERTER_ALONE | 1 << 3]) + program + SEPARATOR + answers)
        seeds.append(bytes([TYPED_AT_TERMINAL | EDITIONS["ranvek-a"]]) + program + SEPARATOR + b"1 " + answers +
                     "\nЖ".encode())
    return seeds


def scan_word_seeds():
    lines = set()
    for _, program, _ in cases():
        lines.update(program.replace(b"\r\n", b"\n").splitlines(keepends=True))
    return [letter + bytes([capacity]) + line for line in sorted(lines) for letter, capacity in LETTERS
            if letter in line]


def view_seeds():
    pattern = os.path.join(ROOT, "tests", "e2e", "cases", "*", "*", "*.cls")
    return [read(path) for path in sorted(glob.glob(pattern))
            if os.path.isfile(path) and os.path.getsize(path) <= 65536]


def write(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for seed in seeds:
        with open(os.path.join(folder, "seed-" + hashlib.sha1(seed).hexdigest()[:16]), "wb") as f:
            f.write(seed)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    write(os.path.join(sys.argv[1], "conversion"), conversion_seeds())
    write(os.path.join(sys.argv[1], "scan_word"), scan_word_seeds())
    write(os.path.join(sys.argv[1], "view"), view_seeds())
    return 0


if __name__ == "__main__":
    sys.exit(main())
