#!/usr/bin/env python3
"""The installed programs, as a user gets them.

    install_test.py --build-dir BUILD programs     cmake --install into a temporary
                                                    DESTDIR, then run what it installed
    install_test.py --build-dir BUILD man-pages    the installed manual pages (and the
                                                    others made) through groff -ww and
                                                    mandoc -T lint
    install_test.py --build-dir BUILD zip [FILE]   the Windows ZIP (BUILD's by default)
                                                    unpacked, its programs run under wine

The programs and the version are those of the package (CPackConfig.cmake in
BUILD).  Each program answers --version with its name and the version and
--help with a usage text, status 0, touching no file.  The examples are
installed (and packed) as examples/ holds them; each converter turns each
installed example, with its answers, into the CLS file that the example's
end-to-end case expects, and the viewer, when it is one of them, draws each.
The commands that ranvek.1 gives for the installed examples are run as
written.  Exits with 77 (a skip for CTest) and the reason where a check cannot
run here.
"""
import argparse
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
from run_case import read  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(ROOT, "examples")
CASES = os.path.join(ROOT, "tests", "e2e", "cases")
WORKED_EXAMPLE = os.path.join(CASES, "ranvek", "worked-example")
# Each shipped example (NAME.UP, NAME.answers) and the end-to-end case that
# holds its CLS file; the case's input and answers are the example's.  The
# viewer's status on it: the worked example's arc may give a finding, the
# other example must give none.
EXAMPLE_CASES = {"DET": ("ranvek/worked-example", (0, 1)), "KRYSHKA": ("ranvek/kryshka-example", (0,))}
SKIP = 77
# The converters and their status after an example: the end of the piped
# answers is the closing key, Enter, whose code ranvek-a returns.
CONVERTERS = {"ranvek": 0, "ranvek-b": 0, "ranvek-a": 13}
VIEWER = "ranvek-view"
# The installed examples' commands in ranvek.1 start with this line.
MAN_EXAMPLES = "cp -r /usr/share/doc/ranvek/examples"


def package(build_dir):
    """Version and programs of the package, as CPack was configured."""
    with open(os.path.join(build_dir, "CPackConfig.cmake"), encoding="utf-8") as f:
        settings = dict(re.findall(r'^set\((\w+) "(.*)"\)$', f.read(), re.MULTILINE))
    return settings["CPACK_PACKAGE_VERSION"], settings["CPACK_RANVEK_PROGRAMS"].split(";")


class Checks:
    def __init__(self, run):
        self.run = run  # (program path, arguments, folder, input bytes) -> CompletedProcess
        self.failures = []

    def expect(self, condition, message):
        if not condition:
            self.failures.append(message)
        return condition

    def programs(self, bin_dir, suffix, version, programs, examples):
        for program in programs:
            path = os.path.join(bin_dir, program + suffix)
            if not self.expect(os.path.isfile(path), f"{program}{suffix} is not installed"):
                continue
            self.info(path, program, version)
            if program in CONVERTERS:
                for name in EXAMPLE_CASES:
                    self.example(path, program, examples, name)

    def links(self, folder):
        """Every link of the installed README to a file beside it leads to an installed file."""
        with open(os.path.join(folder, "README.md"), encoding="utf-8") as f:
            targets = re.findall(r"\]\(([^):#]+)(?:#[^)]*)?\)", f.read())
        self.expect(targets, "README.md links to nothing")
        for target in targets:
            self.expect(os.path.isfile(os.path.join(folder, target)), f"README.md links to {target}, not installed")

    def examples(self, folder):
        """The examples as shipped: examples/ byte for byte, each annotated
        answers file the plain one with comment lines, each example its case's."""
        shipped = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        if not self.expect(shipped == sorted(os.listdir(EXAMPLES)),
                           f"examples shipped in {folder}: {shipped}, expected {sorted(os.listdir(EXAMPLES))}"):
            return
        for name in shipped:
            data = read(os.path.join(folder, name))
            self.expect(data == read(os.path.join(EXAMPLES, name)), f"{name} shipped differs from examples/{name}")
            if name.endswith(".answers.txt"):
                plain = b"".join(line for line in data.splitlines(True) if not line.startswith(b"#"))
                self.expect(plain == read(os.path.join(folder, name[:-4])),
                            f"{name} without its comment lines is not {name[:-4]}")
        for name, (case, _) in EXAMPLE_CASES.items():
            case = os.path.join(CASES, case)
            self.expect(read(os.path.join(case, "input", name + ".UP")) == read(os.path.join(folder, name + ".UP"))
                        and read(os.path.join(case, "stdin")) == read(os.path.join(folder, name + ".answers")),
                        f"the case {os.path.basename(case)} does not convert the example {name}")

    def info(self, path, program, version):
        for option in ("--version", "--help"):
            with tempfile.TemporaryDirectory(prefix="ranvek-installed-") as work:
                # Answers on the input would start a dialogue: the option must not read them.
                result = self.run(path, [option], work, b"DET.UP\n")
                where = f"{program} {option}"
                self.expect(result.returncode == 0, f"{where}: status {result.returncode}")
                self.expect(os.listdir(work) == [], f"{where} left files: {os.listdir(work)}")
                if option == "--version":
                    self.expect(result.stdout == f"{program} {version}\n".encode(),
                                f"{where} wrote {result.stdout!r}, expected {program} {version}")
                else:
                    text = result.stdout.decode("cp866")
                    self.expect(program in text and "--version" in text and "ВВЕДИТЕ" not in text,
                                f"{where} wrote no usage text: {text!r}")

    def example(self, path, program, examples, name):
        """One shipped example converted in a folder of its own."""
        with tempfile.TemporaryDirectory(prefix="ranvek-installed-") as work:
            shutil.copy(os.path.join(examples, name + ".UP"), work)
            result = self.run(path, [], work, read(os.path.join(examples, name + ".answers")))
            where = f"{program} < {name}.answers"
            self.expect(result.returncode == CONVERTERS[program],
                        f"{where}: status {result.returncode}, expected {CONVERTERS[program]}")
            written = f"Файл  {name}.cls  записан на диск!\n".encode("cp866")
            self.expect(result.stdout.endswith(written), f"{where}: no completion message")
            self.cls_as_expected(work, name, where)
            if program == "ranvek" and os.path.exists(os.path.join(work, name + ".cls")):
                self.viewer(os.path.join(os.path.dirname(path), VIEWER + os.path.splitext(path)[1]), work, name)

    def cls_as_expected(self, work, name, where):
        case = os.path.join(CASES, EXAMPLE_CASES[name][0])
        made = read(os.path.join(work, name + ".cls"), b"(missing)")
        self.expect(made == read(os.path.join(case, "expected", name + ".cls")),
                    f"{where}: {name}.cls differs from the case {os.path.basename(case)}")

    def viewer(self, path, work, name):
        """The viewer on an example's CLS file, where it is installed."""
        if not os.path.exists(path):
            return
        result = self.run(path, [name + ".cls"], work, b"")
        statuses = EXAMPLE_CASES[name][1]
        self.expect(result.returncode in statuses, f"{VIEWER} {name}.cls: status {result.returncode}, expected {statuses}")
        self.expect(b"<svg" in read(os.path.join(work, name + ".svg")), f"{VIEWER} {name}.cls: no {name}.svg drawn")


def run_native(path, arguments, folder, data):
    return subprocess.run([path] + arguments, cwd=folder, input=data, stdout=subprocess.PIPE, timeout=60)


CMAKE = "cmake"


def install(build_dir, destdir):
    """cmake --install into destdir below a prefix of its own; returns the prefix's folder."""
    prefix = "/opt/ranvek"
    env = dict(os.environ, DESTDIR=destdir)
    subprocess.run([CMAKE, "--install", build_dir, "--prefix", prefix],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    return destdir + prefix


def check_programs(build_dir):
    version, programs = package(build_dir)
    checks = Checks(run_native)
    with tempfile.TemporaryDirectory(prefix="ranvek-destdir-") as destdir:
        root = install(build_dir, destdir)
        outside = [os.path.join(folder, name) for folder, _, names in os.walk(destdir) for name in names
                   if not os.path.join(folder, name).startswith(root + os.sep)]
        checks.expect(outside == [], f"installed outside the prefix: {outside}")
        docs = os.path.join(root, "share", "doc", "ranvek")
        for doc in ("README.md", "LICENSE"):
            checks.expect(os.path.isfile(os.path.join(docs, doc)), f"{doc} not installed")
        checks.links(docs)
        for program in programs:
            page = os.path.join(root, "share", "man", "man1", program + ".1")
            checks.expect(os.path.isfile(page), f"no manual page {program}.1")
        examples = os.path.join(docs, "examples")
        checks.examples(examples)
        checks.programs(os.path.join(root, "bin"), "", version, programs, examples)
        if "ranvek" in programs and VIEWER in programs:
            man_page_examples(checks, root, docs)
    return checks.failures


def man_page_examples(checks, root, docs):
    """The installed examples' commands of ranvek.1, run as a user types them:
    the package's documentation folder is the one installed here, the home
    folder a fresh one."""
    with open(os.path.join(root, "share", "man", "man1", "ranvek.1"), encoding="utf-8") as f:
        blocks = re.findall(r"^\.EX\n(.*?)^\.EE$", f.read(), re.MULTILINE | re.DOTALL)
    commands = [block.replace("\\-", "-") for block in blocks if block.replace("\\-", "-").startswith(MAN_EXAMPLES)]
    if not checks.expect(len(commands) == 1, f"ranvek.1 shows no example starting {MAN_EXAMPLES!r}"):
        return
    script = commands[0].replace("/usr/share/doc/ranvek", docs)
    with tempfile.TemporaryDirectory(prefix="ranvek-home-") as home:
        env = dict(os.environ, HOME=home, PATH=os.path.join(root, "bin") + os.pathsep + os.environ["PATH"])
        result = subprocess.run(["bash", "-e", "-c", script], env=env, cwd=home, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        checks.expect(result.returncode == 0, f"the examples of ranvek.1 ended with status {result.returncode}:\n{script}"
                      + result.stdout.decode("cp866", errors="replace"))
        made = [os.path.join(folder, name) for folder, _, names in os.walk(home) for name in names
                if name.endswith(".cls")]
        checks.expect(len(made) == 1, f"the examples of ranvek.1 made {made}, expected one CLS file")
        for cls in made:
            name = os.path.splitext(os.path.basename(cls))[0]
            if checks.expect(name in EXAMPLE_CASES, f"the examples of ranvek.1 made {cls}"):
                checks.cls_as_expected(os.path.dirname(cls), name, "the examples of ranvek.1")


def quoted_dialogue(page):
    """The console text of the first example of a page, the answers (in bold,
    each ending its line as the terminal echoes it) taken out."""
    with open(page, encoding="utf-8") as f:
        source = f.read()
    example = re.search(r"^\.EX\n(.*?)^\.EE$", source, re.MULTILINE | re.DOTALL).group(1)
    return re.sub(r"\\fB[^\\]*\\fR\n", "", example).replace("\\-", "-")


def check_man_pages(build_dir):
    failures = []
    # The dialogue that ranvek.1 shows is the worked example's, byte for byte
    # (the end-to-end case holds what the program writes).
    with open(os.path.join(WORKED_EXAMPLE, "expected-stdout"), "rb") as f:
        console = f.read().decode("cp866")
    shown = quoted_dialogue(os.path.join(build_dir, "man", "ranvek.1"))
    if not console.endswith("\n" + shown):
        failures.append(f"the dialogue in ranvek.1 is not the worked example's:\n{shown}")

    tools = {
        "groff": ["groff", "-ww", "-man", "-k", "-z", "-Tutf8"],
        "mandoc": ["mandoc", "-T", "lint", "-W", "warning"],
    }
    found = {name: command for name, command in tools.items() if shutil.which(command[0])}
    if not found:
        print("neither groff nor mandoc is installed (apt-get install groff-base mandoc)")
        if failures:
            return failures
        print("SKIPPED: the pages are not checked")
        return None
    for name in tools.keys() - found.keys():
        print(f"note: {name} is not installed; the pages are checked with {', '.join(found)} only")
    _, programs = package(build_dir)
    with tempfile.TemporaryDirectory(prefix="ranvek-destdir-") as destdir:
        man1 = os.path.join(install(build_dir, destdir), "share", "man", "man1")
        pages = {os.path.realpath(os.path.join(man1, program + ".1")) for program in programs}
        # The pages of programs not built here are made all the same: checked too.
        made = os.path.join(build_dir, "man")
        pages |= {os.path.join(made, name) for name in os.listdir(made)
                  if not os.path.islink(os.path.join(made, name))}
        for page in sorted(pages):
            for name, command in found.items():
                result = subprocess.run(command + [page], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                if result.returncode != 0 or result.stdout:
                    failures.append(f"{name} on {os.path.basename(page)} (status {result.returncode}):\n"
                                    + result.stdout.decode(errors="replace"))
            print(f"checked {os.path.relpath(page, destdir if page.startswith(destdir) else build_dir)}"
                  f" with {', '.join(found)}")
    return failures


def check_zip(build_dir, archive, wine):
    """The programs of the Windows ZIP, unpacked, under wine."""
    import run_wine

    version, programs = package(build_dir)
    archive = archive or os.path.join(build_dir, f"ranvek-{version}-win64.zip")
    loader = shutil.which(wine)
    if loader is None:
        print(f"SKIPPED: no wine loader at {wine}")
        return None
    wineserver = shutil.which("wineserver", path=os.path.dirname(loader)) or "wineserver"
    with tempfile.TemporaryDirectory(prefix="ranvek-zip-") as unpacked, contextlib.ExitStack() as stack:
        with zipfile.ZipFile(archive) as z:
            z.extractall(unpacked)
        top = os.path.join(unpacked, f"ranvek-{version}-win64")
        names = sorted(os.listdir(top)) if os.path.isdir(top) else []
        print(f"{os.path.basename(archive)}: {', '.join(names)}")
        failures = [] if names else [f"no folder ranvek-{version}-win64 in the ZIP"]
        for doc in ("README.md", "LICENSE", "README-Windows.txt", "examples", "docs"):
            if doc not in names:
                failures.append(f"{doc} missing from the ZIP")
        env = dict(os.environ, **stack.enter_context(run_wine.wine_prefix(loader, wineserver)))

        def run_under_wine(path, arguments, folder, data):
            result = subprocess.run([loader, path] + arguments, cwd=folder, input=data, env=env,
                                    stdout=subprocess.PIPE, timeout=120)
            # The Windows console ends its lines with CR LF.
            result.stdout = result.stdout.replace(b"\r\n", b"\n")
            return result

        checks = Checks(run_under_wine)
        examples = os.path.join(top, "examples")
        checks.examples(examples)
        checks.programs(top, ".exe", version, programs, examples)
        return failures + checks.failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--wine", default="/usr/lib/wine/wine64", help="the wine loader (zip)")
    parser.add_argument("check", choices=["programs", "man-pages", "zip"])
    parser.add_argument("archive", nargs="?", help="the ZIP (zip)")
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    global CMAKE
    CMAKE = args.cmake
    if args.check == "programs":
        failures = check_programs(build_dir)
    elif args.check == "man-pages":
        failures = check_man_pages(build_dir)
    else:
        failures = check_zip(build_dir, args.archive and os.path.abspath(args.archive), args.wine)
    if failures is None:
        return SKIP
    for failure in failures:
        print(failure)
    print(f"{args.check}: {len(failures)} failures" if failures else f"{args.check}: ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
