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
--help with a usage text, status 0, touching no file; each converter turns the
worked example (examples/DET.UP, examples/DET.answers) into the expected CLS
file; the viewer, when it is one of them, draws that file.  Exits with 77 (a
skip for CTest) and the reason where a check cannot run here.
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

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(ROOT, "examples")
WORKED_EXAMPLE = os.path.join(ROOT, "tests", "e2e", "cases", "worked-example")
EXPECTED_CLS = os.path.join(WORKED_EXAMPLE, "expected", "DET.cls")
SKIP = 77
# The converters and their status after the worked example: the end of the
# piped answers is the closing key, Enter, whose code ranvek-a returns.
CONVERTERS = {"ranvek": 0, "ranvek-b": 0, "ranvek-a": 13}
VIEWER = "ranvek-view"
WRITTEN = "Файл  DET.cls  записан на диск!\n".encode("cp866")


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

    def programs(self, bin_dir, suffix, version, programs):
        for program in programs:
            path = os.path.join(bin_dir, program + suffix)
            if not self.expect(os.path.isfile(path), f"{program}{suffix} is not installed"):
                continue
            self.info(path, program, version)
            if program in CONVERTERS:
                self.worked_example(path, program)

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

    def worked_example(self, path, program):
        with tempfile.TemporaryDirectory(prefix="ranvek-installed-") as work:
            shutil.copy(os.path.join(EXAMPLES, "DET.UP"), work)
            with open(os.path.join(EXAMPLES, "DET.answers"), "rb") as f:
                result = self.run(path, [], work, f.read())
            self.expect(result.returncode == CONVERTERS[program],
                        f"{program} < DET.answers: status {result.returncode}, expected {CONVERTERS[program]}")
            self.expect(result.stdout.endswith(WRITTEN), f"{program} < DET.answers: no completion message")
            with open(EXPECTED_CLS, "rb") as expected:
                cls = os.path.join(work, "DET.cls")
                made = open(cls, "rb").read() if os.path.exists(cls) else b"(missing)"
                self.expect(made == expected.read(), f"{program}: DET.cls differs from the worked example's")
            if program == "ranvek" and os.path.exists(cls):
                self.viewer(os.path.join(os.path.dirname(path), VIEWER + os.path.splitext(path)[1]), work)

    def viewer(self, path, work):
        """The viewer on the worked example's CLS file, where it is installed."""
        if not os.path.exists(path):
            return
        result = self.run(path, ["DET.cls"], work, b"")
        self.expect(result.returncode in (0, 1), f"{VIEWER} DET.cls: status {result.returncode}")
        svg = os.path.join(work, "DET.svg")
        self.expect(os.path.exists(svg) and b"<svg" in open(svg, "rb").read(), f"{VIEWER} DET.cls: no DET.svg drawn")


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
        for doc in ("README.md", "LICENSE"):
            checks.expect(os.path.isfile(os.path.join(root, "share", "doc", "ranvek", doc)), f"{doc} not installed")
        for program in programs:
            page = os.path.join(root, "share", "man", "man1", program + ".1")
            checks.expect(os.path.isfile(page), f"no manual page {program}.1")
        checks.programs(os.path.join(root, "bin"), "", version, programs)
    return checks.failures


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
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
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
        for doc in ("README.md", "LICENSE", "README-Windows.txt"):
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
        checks.programs(top, ".exe", version, programs)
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
