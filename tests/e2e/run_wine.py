#!/usr/bin/env python3
"""Runs every end-to-end case against the Windows programs under wine.

Each case folder below --cases is run by run_case.py with the .exe programs
and the wine loader: the CLS files and the exit status must match the case
exactly, the console text apart from its CR LF line ends.  Wine gets a fresh
prefix in a temporary folder, created once for the whole suite, and one
wineserver kept alive until the suite ends.

A case whose input files have names that a Windows file system cannot hold is
reported as "skipped: reason", never as passed.  Setups that make symbolic
links or point at Linux devices run as they are: wine follows the links.
The last line gives the counts; the exit status is 1 when a case failed or
none ran.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Names that a Windows file system cannot hold as they are: the Windows
# programs would look for another file (a trailing dot or space is dropped,
# a device name opens the device, case is not told apart).
RESERVED = re.compile(r"(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\..*)?", re.IGNORECASE)
FORBIDDEN = re.compile(r'[<>:"\\|?*\x00-\x1f]')


def skip_reason(case):
    """Why the case cannot run as it is under Windows, or None."""
    seen = {}
    for root, dirs, names in os.walk(os.path.join(case, "input")):
        for name in dirs + names:
            rel = os.path.relpath(os.path.join(root, name), case)
            if name.endswith((".", " ")):
                return f"input file {rel!r} ends in a dot or a space, which a Windows name drops"
            if FORBIDDEN.search(name):
                return f"input file {rel!r} holds a character that Windows names cannot hold"
            if RESERVED.fullmatch(name):
                return f"input file {rel!r} is a Windows device name"
            key = os.path.join(root, name).lower()
            if key in seen:
                return f"input files {seen[key]!r} and {rel!r} differ only in case"
            seen[key] = rel
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True, help="folder of ranvek.exe, ranvek-b.exe, ranvek-a.exe")
    parser.add_argument("--cases", default=os.path.join(HERE, "cases"))
    parser.add_argument("--wine", default="/usr/lib/wine/wine64", help="the wine loader")
    args = parser.parse_args()

    cases = sorted(path for path in glob.glob(os.path.join(args.cases, "*")) if os.path.isdir(path))
    wine = shutil.which(args.wine)
    if wine is None:
        print(f"no wine loader at {args.wine}")
        return 1
    wineserver = shutil.which("wineserver", path=os.path.dirname(wine)) or "wineserver"

    with tempfile.TemporaryDirectory(prefix="ranvek-wine-") as prefix:
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        # One wineserver for the whole suite (it would otherwise end a few
        # seconds after each program and start again for the next), and the
        # prefix made once: every case then starts in a fraction of a second.
        subprocess.run([wineserver, "--persistent"], env=env, check=True)
        subprocess.run([wine, "wineboot", "--init"], env=env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        passed, failed, skipped = [], [], []
        try:
            for case in cases:
                name = os.path.basename(case)
                reason = skip_reason(case)
                if reason:
                    print(f"skipped: {name}: {reason}", flush=True)
                    skipped.append(name)
                    continue
                result = subprocess.run(
                    [sys.executable, os.path.join(HERE, "run_case.py"), "--bin-dir", args.bin_dir,
                     "--suffix", ".exe", "--wrapper", wine, "--crlf-console", case],
                    env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                if result.returncode == 0:
                    print(f"ok {name}", flush=True)
                    passed.append(name)
                else:
                    print(f"FAILED {name}\n" + result.stdout.decode(errors="replace"), flush=True)
                    failed.append(name)
        finally:
            subprocess.run([wineserver, "--kill"], env=env)
            subprocess.run([wineserver, "--wait"], env=env)

    print(f"{len(passed)} passed, {len(failed)} failed, {len(skipped)} skipped")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
