#!/usr/bin/env python3
"""Runs every end-to-end case against the Windows programs under wine.

Each case folder below --cases (a folder holding expected-status, at any
depth: cases/PROGRAM/CASE) is run by run_case.py with the .exe programs
and the wine loader: the working folder afterwards (every file, link and
folder) and the exit status must match the case exactly, the console text
apart from its CR LF line ends.  Wine gets a fresh
prefix in a temporary folder, created once for the whole suite, and one
wineserver kept alive until the suite ends.  Cases marked "unprivileged" run
as nobody with a prefix of nobody's own when the suite runs as root (wine
accepts only a prefix that belongs to the user who runs it).

A case that cannot run as it is under Windows is reported as
"skipped: case: reason" and counted, never passed: input files with names that
a Windows file system cannot hold, a case with a file "wine-skip" (its text is
the reason), and whatever run_case.py itself skips (exit 77 with the reason).  Setups that make symbolic links or point at Linux devices
run as they are: wine follows the links.  The last line gives the counts; the
exit status is 1 when a case failed or none passed.
"""
import argparse
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77  # run_case.py: the case cannot run here, the reason on its output
NOBODY = 65534

# Names that a Windows file system cannot hold as they are: the Windows
# programs would look for another file (a trailing dot or space is dropped,
# a device name opens the device, case is not told apart).
RESERVED = re.compile(r"(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\..*)?", re.IGNORECASE)
FORBIDDEN = re.compile(r'[<>:"\\|?*\x00-\x1f]')

# Wine's first start without questions: no .NET and no HTML engine to install.
WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
# Wine's background processes keep whatever streams they were given open past
# the suite's end: they get none.
BOOT_ATTEMPTS = 3
QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def skip_reason(case):
    """Why the case cannot run as it is under Windows, or None."""
    try:
        with open(os.path.join(case, "wine-skip")) as f:
            return f.read().strip()
    except FileNotFoundError:
        pass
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


@contextlib.contextmanager
def wine_prefix(wine, wineserver, user=None):
    """A fresh prefix with its wineserver running; yields the environment.

    With a user id the prefix belongs to that user, and wine runs as that user.
    """
    with tempfile.TemporaryDirectory(prefix="ranvek-wine-") as prefix:
        env = dict(WINE_ENV, WINEPREFIX=prefix, HOME=prefix)
        run_as = []
        if user is not None:
            os.chown(prefix, user, user)
            os.chmod(prefix, 0o755)
            run_as = [shutil.which("setpriv"), f"--reuid={user}", f"--regid={user}", "--clear-groups",
                      "env"] + [f"{name}={value}" for name, value in env.items()]
        full_env = dict(os.environ, **env)
        # One wineserver for the whole suite (it would otherwise end a few
        # seconds after each program and start again for the next), and the
        # prefix made once: every case then starts in a fraction of a second.
        subprocess.run(run_as + [wineserver, "--persistent"], env=full_env, check=True, **QUIET)
        try:
            # Wine's loader now and then fails to start its first process in a
            # new prefix (status 53: kernel32 not loaded); a second try works.
            # Its output goes to a file: the processes that wine leaves running
            # would hold a pipe open, and the read would never end.
            for attempt in range(1, BOOT_ATTEMPTS + 1):
                with tempfile.TemporaryFile() as log:
                    boot = subprocess.run(run_as + [wine, "wineboot", "--init"], env=full_env, timeout=300,
                                          stdin=subprocess.DEVNULL, stdout=log, stderr=log)
                    if boot.returncode == 0:
                        break
                    log.seek(0)
                    print(f"wineboot --init failed with status {boot.returncode} (try {attempt} of {BOOT_ATTEMPTS}):")
                    print(log.read().decode(errors="replace")[-2000:])
                if attempt == BOOT_ATTEMPTS:
                    raise SystemExit("wine: the prefix could not be made")
            yield env
        finally:
            subprocess.run(run_as + [wineserver, "--kill"], env=full_env, **QUIET)
            subprocess.run(run_as + [wineserver, "--wait"], env=full_env, **QUIET)


def case_folders(top):
    """The case folders at or below top: those that hold expected-status."""
    found = []
    for root, dirs, names in os.walk(top):
        if "expected-status" in names:
            found.append(root)
            dirs.clear()  # input/ and expected/ of a case are no cases
        dirs.sort()
    return sorted(found)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True, help="folder of ranvek.exe, ranvek-b.exe, ranvek-a.exe")
    parser.add_argument("--cases", default=os.path.join(HERE, "cases"))
    parser.add_argument("--wine", default="/usr/lib/wine/wine64", help="the wine loader")
    args = parser.parse_args()

    cases = case_folders(args.cases)
    wine = shutil.which(args.wine)
    if wine is None:
        print(f"no wine loader at {args.wine}")
        return 1
    wineserver = shutil.which("wineserver", path=os.path.dirname(wine)) or "wineserver"
    unprivileged = os.geteuid() == 0 and shutil.which("setpriv") is not None and any(
        os.path.exists(os.path.join(case, "unprivileged")) for case in cases)

    passed, failed, skipped = [], [], []
    with contextlib.ExitStack() as stack:
        env = dict(os.environ, **stack.enter_context(wine_prefix(wine, wineserver)))
        extra = []
        if unprivileged:
            nobody_env = stack.enter_context(wine_prefix(wine, wineserver, NOBODY))
            extra = [f"--unprivileged-env={name}={value}" for name, value in nobody_env.items()]
        for case in cases:
            name = os.path.relpath(case, args.cases) if case != args.cases else os.path.basename(case)
            reason = skip_reason(case)
            if reason:
                print(f"skipped: {name}: {reason}", flush=True)
                skipped.append(name)
                continue
            result = subprocess.run(
                [sys.executable, os.path.join(HERE, "run_case.py"), "--bin-dir", args.bin_dir,
                 "--suffix", ".exe", "--wrapper", wine, "--crlf-console"] + extra + [case],
                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            output = result.stdout.decode(errors="replace")
            if result.returncode == 0:
                print(f"ok {name}", flush=True)
                passed.append(name)
            elif result.returncode == SKIP:
                print(f"skipped: {name}: {output.strip().removeprefix('SKIPPED: ')}", flush=True)
                skipped.append(name)
            else:
                print(f"FAILED {name}\n{output}", flush=True)
                failed.append(name)

    ran = len(passed) + len(failed)
    print(f"wine: {len(cases)} cases, {ran} run: {len(passed)} passed, {len(failed)} failed; "
          f"{len(skipped)} skipped")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
