#!/usr/bin/env python3
"""Writes seed inputs for the fuzz targets from the examples and the end-to-end cases.

    fuzz/seeds.py OUT      writes OUT/conversion/, OUT/scan_word/, OUT/view/ and OUT/view_command/

conversion: every case whose typed name is a file of its input/ folder gives a
session of its program and a run of the converter alone; the worked example
also gives a session that ends its answers before each prompt in turn, for
each program.  scan_word: every distinct line of those control programs,
asked for each letter the block reader asks for, with its buffer's capacity.
view: every CLS file of the end-to-end cases up to 64 KB, written by the
programs (expected/) or given to ranvek-view (input/).  view_command: command
lines of every option, with good and refused values, over a few CLS files of
its own: the picture beside the file, elsewhere, on standard output and over
an older one, the page, the cut with the stock and the cell given or chosen,
and each refusal (the CLS file as the picture's name, a folder, a missing
file, an unknown option, an extra name, a missing value).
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


# view_command: the tables of fuzz/view_command_fuzz.cpp by their indices.
ITEMS = {"-o": 0, "--html": 2, "--tolerance": 3, "--cut": 4, "--stock": 5, "--cell": 7, "--holder": 9,
         "--verbose": 10, "--": 11, "unknown": 12, "extra": 13, "dangling": 14, "help/version": 15}
NAMES = ["out.svg", "out.html", "-", "P.cls", "./P.cls", "same.cls", "d", "none/p.svg", "", "P.svg", "P.html",
         "-v.svg", "d/../out.svg", ".cls.svg", "P", "--html"]
FILES = ["P.cls", "d/../P.cls", "P", ".cls", "./P.cls", "-P.cls", "d", "none.cls"]
NUMBERS = ["0", "-0", "1", "0.5", "1,5", "0,05", "", "-1", ".5", "5.", "+5", "1e4", "10000", "10000.001", "1e5",
           "100000", "-1e5", "100001", "1e12", "1e13", "1e-320", "1e-400", "1e308", "1e999", "nan", "inf", "0x10",
           "abc", "1 ", " 1", "1e", "0.0001"]
UNITS = [0.001, 0.1, 1, 5, 100, 1000, 20000, 1e5]
TAKING_VALUES = ["-o", "--tolerance", "--stock", "--cell", "--holder"]
OLDER, NAMED_FIRST, UNNAMED = 8, 16, 32

# The CLS files: a pocket with an arc, clean; a tool with no TLDATA/ cutting
# and no END-OF-PATH; a ball end whose holder goes into the stock, with CR LF;
# a line no reader takes; nothing.
POCKET = b"""TOOL PATH/KORPUS.UP,TOOL,F8R0
TLDATA/MILL,8.0000,0.0000,40.0000,0.0000,0.0000
FROM/0.0000,0.0000,50.0000
FEDRAT/400.0000
GOTO/5.0000,5.0000,2.0000
GOTO/5.0000,5.0000,-4.0000
GOTO/25.0000,5.0000,-4.0000
CIRCLE/25.0000,15.0000,-4.0000,0.000000,0.000000,1.000000,10.0000,0.0600,0.0500,8.0000,0.0000
GOTO/25.0000,25.0000,-4.0000
GOTO/5.0000,25.0000,-4.0000
GOTO/5.0000,5.0000,2.0000
GOTO/0.0000,0.0000,50.0000
END-OF-PATH
"""
UNDESCRIBED = b"""TOOL PATH/PLITA.UP,TOOL,F12R6
FROM/0.0000,0.0000,30.0000
GOTO/-10.0000,0.0000,1.0000
GOTO/-10.0000,0.0000,-2.5000
GOTO/40.0000,0.0000,-2.5000
GOTO/40.0000,0.0000,30.0000
"""
DEEP = (b"TOOL PATH/SHAR.UP,TOOL,F6R3\r\n"
        b"TLDATA/MILL,6.0000,3.0000,5.0000,0.0000,0.0000\r\n"
        b"FROM/0.0000,0.0000,40.0000\r\n"
        b"GOTO/0.0000,0.0000,2.0000\r\n"
        b"GOTO/0.0000,0.0000,-12.0000\r\n"
        b"GOTO/30.0000,0.0000,-12.0000\r\n"
        b"GOTO/0.0000,0.0000,40.0000\r\n"
        b"END-OF-PATH\r\n")
UNREADABLE = b"G1 X1 Y2\nEND-OF-PATH\n"


def header(file="P.cls", items=0, flags=0, along=0):
    return bytes([FILES.index(file) | flags | along << 6, items])


def number(text):
    return bytes([NUMBERS.index(text) << 2])


def scaled(mantissa, exponent, form=0):
    """mantissa * 10**exponent printed with %g, %.17g, %.4f or %e."""
    return bytes([1 | form << 2, mantissa & 0xFF, exponent + 8])


def box(unit, corner, sides):
    return bytes([UNITS.index(unit) << 2] + [c & 0xFF for c in corner] + list(sides))


def numbers(texts, separator=None):
    """Six numbers with commas, or any count with the separator's index."""
    if separator is None:
        assert len(texts) == 6
        return bytes([2]) + b"".join(number(t) for t in texts)
    return bytes([3 | (len(texts) - 1) << 2 | separator << 5]) + b"".join(number(t) for t in texts)


def option(name, value=b""):
    return bytes([ITEMS[name]]) + value


def output(name):
    return option("-o", bytes([NAMES.index(name)]))


def view_command_seeds():
    help_, version = option("help/version", b"\0"), option("help/version", b"\1")
    runs = [
        (header(), [], POCKET),
        (header(flags=OLDER), [option("--html")], POCKET),
        (header(flags=OLDER), [output("out.svg")], UNDESCRIBED),
        (header(), [output("-")], POCKET),
        (header(flags=NAMED_FIRST), [option("--html"), output("-")], DEEP),
        (header(flags=OLDER), [output("P.cls")], POCKET),
        (header(), [output("same.cls")], POCKET),
        (header("./P.cls", flags=OLDER), [output("d")], POCKET),
        (header(), [output("none/p.svg")], POCKET),
        (header("d"), [], b""),
        (header("none.cls", flags=OLDER), [option("--html")], b""),
        (header("P"), [option("--html"), output("P.html")], UNREADABLE),
        (header(".cls"), [option("--verbose")], DEEP),
        (header("-P.cls"), [option("--")], POCKET),
        (header("-P.cls"), [], POCKET),
        (header("d/../P.cls"), [option("--stock", box(1, (0, 0, -10), (40, 30, 10))), option("--cell", number("1")),
                                option("--verbose")], POCKET),
        (header(flags=OLDER, along=1), [option("--cut")], UNDESCRIBED),
        (header(along=3), [option("--cut"), option("--holder", scaled(30, 0))], DEEP),
        (header(), [option("--stock", box(1e5, (-2, 0, -1), (1, 1, 1)))], POCKET),
        (header(), [option("--stock", numbers(["0", "0", "-1e5", "100000", ".5"], separator=0))], POCKET),
        (header(), [option("--stock", numbers(["0", "0", "0", "10000", "1", "0"]))], POCKET),
        (header(), [option("--cut"), option("--cell", number("1,5"))], POCKET),
        (header(), [option("--cell", number("1e-320")), option("--holder", number("10000"))], POCKET),
        (header(), [option("--tolerance", scaled(5, -2, 2)), option("--tolerance", number("0,05"))], POCKET),
        (header(), [option("--tolerance", number("1e308")), option("--holder", number("1e5"))], POCKET),
        (header(flags=NAMED_FIRST), [option("unknown", bytes([1 | 5 << 1]) + b"cut\xff/")], POCKET),
        (header(), [option("extra", bytes([NAMES.index("out.svg")]))], POCKET),
        (header(), [option("dangling", bytes([TAKING_VALUES.index("--cell")]))], POCKET),
        (header(flags=OLDER), [option("--html"), help_], POCKET),
        (header(flags=UNNAMED), [version], b""),
    ]
    return [head[:1] + bytes([len(items)]) + b"".join(items) + cls for head, items, cls in runs]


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
    write(os.path.join(sys.argv[1], "view_command"), view_command_seeds())
    return 0


if __name__ == "__main__":
    sys.exit(main())
