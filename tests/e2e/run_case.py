#!/usr/bin/env python3
"""Runs one end-to-end case: a folder of data, compared byte for byte.

A case folder holds:
  cmd              the program to run (ranvek, ranvek-b, ranvek-a or ranvek-view) and its
                   arguments, split as a shell would; ranvek if absent
  input/           files copied into a fresh working folder before the run
  setup            optional shell commands run in the working folder before the run
  stdin            the operator's answers, piped to the program (empty if absent)
  expected-stdout  the console output, code page 866 bytes
  expected-stdout.windows  optional: the console output of the Windows programs
                   where it differs (a file name given in UTF-8 comes out in
                   code page 866 there)
  expected-stderr  optional: the messages on standard error (not compared if absent)
  expected-status  the exit status as the parent sees it (0 to 255)
  expected/        every file the working folder must hold afterwards besides
                   the unchanged input files; any other file is a failure
  unprivileged     optional marker: the program runs as a user without the
                   rights of root (nobody), so that folder and file modes bind
                   it; the case is skipped (exit 77, reason printed) where that
                   cannot be arranged

--update writes what the program did into the case (review it before committing).
"""
import argparse
import atexit
import filecmp
import os
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile

SKIP = 77
NOBODY = 65534


def read(path, default=b""):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default


def snapshot(folder):
    """Every file below folder (symbolic links as links) with its bytes."""
    files = {}
    for root, dirs, names in os.walk(folder):
        for name in names + [d for d in dirs if os.path.islink(os.path.join(root, d))]:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, folder)
            if os.path.islink(path):
                files[rel] = b"link -> " + os.readlink(path).encode()
            elif not stat.S_ISREG(os.lstat(path).st_mode):
                files[rel] = b"special file"  # a pipe or a device: never opened here
            else:
                files[rel] = read(path)
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--suffix", default="", help="file name suffix of the programs, e.g. .exe")
    parser.add_argument("--wrapper", default="", help="command that runs the program, e.g. a wine loader")
    parser.add_argument("--crlf-console", action="store_true",
                        help="the console writes CR LF for every line feed")
    parser.add_argument("--unprivileged-env", action="append", default=[], metavar="NAME=VALUE",
                        help="environment of a wrapper run as nobody (e.g. a wine prefix of nobody's); "
                             "without it a wrapped unprivileged case is skipped")
    parser.add_argument("--update", action="store_true")
    parser.add_argument("case")
    args = parser.parse_args()

    case = os.path.abspath(args.case)
    program, *arguments = shlex.split(read(os.path.join(case, "cmd"), b"ranvek").decode())
    executable = os.path.join(os.path.abspath(args.bin_dir), program + args.suffix)
    command = ([args.wrapper] if args.wrapper else []) + [executable] + arguments
    unprivileged = os.path.exists(os.path.join(case, "unprivileged"))
    if unprivileged and os.geteuid() == 0:
        if args.wrapper and not args.unprivileged_env:
            print("SKIPPED: the case needs a user without root's rights, and the wrapper runs as root")
            return SKIP
        setpriv = shutil.which("setpriv")
        if setpriv is None:
            print("SKIPPED: running as root and setpriv is missing, so no folder or file mode can bind the program")
            return SKIP
        as_nobody = [setpriv, f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
        if subprocess.run(as_nobody + ["test", "-x", executable]).returncode != 0:
            # A folder on the program's way is closed to others: nobody runs a copy.
            copy_dir = tempfile.mkdtemp(prefix="ranvek-bin-")
            os.chmod(copy_dir, 0o755)
            atexit.register(shutil.rmtree, copy_dir, True)
            executable = shutil.copy(executable, copy_dir)
        wrapper = ["env"] + args.unprivileged_env + [args.wrapper] if args.wrapper else []
        command = as_nobody + wrapper + [executable] + arguments

    with tempfile.TemporaryDirectory(prefix="ranvek-e2e-") as work:
        if os.path.isdir(os.path.join(case, "input")):
            shutil.copytree(os.path.join(case, "input"), work, dirs_exist_ok=True, symlinks=True)
        setup = os.path.join(case, "setup")
        if unprivileged and os.geteuid() == 0:
            # The scratch folder is root's; the user that runs the program may enter it.
            os.chmod(work, 0o755)
        if os.path.exists(setup):
            subprocess.run(["sh", setup], cwd=work, check=True)
        inputs = snapshot(os.path.join(case, "input")) if os.path.isdir(os.path.join(case, "input")) else {}
        before = snapshot(work)
        try:
            result = subprocess.run(command, cwd=work, input=read(os.path.join(case, "stdin")),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        except subprocess.TimeoutExpired:
            print(f"{program} did not end within 60 s")
            return 1
        after = snapshot(work)
        status = result.returncode % 256
        made = {name: data for name, data in after.items() if before.get(name) != data or name not in before}

        if args.update:
            with open(os.path.join(case, "expected-stdout"), "wb") as f:
                f.write(result.stdout.replace(b"\r\n", b"\n") if args.crlf_console else result.stdout)
            if os.path.exists(os.path.join(case, "expected-stderr")):
                with open(os.path.join(case, "expected-stderr"), "wb") as f:
                    f.write(result.stderr.replace(b"\r\n", b"\n") if args.crlf_console else result.stderr)
            with open(os.path.join(case, "expected-status"), "w") as f:
                f.write(f"{status}\n")
            expected_dir = os.path.join(case, "expected")
            shutil.rmtree(expected_dir, ignore_errors=True)
            for name, data in made.items():
                os.makedirs(os.path.dirname(os.path.join(expected_dir, name)), exist_ok=True)
                with open(os.path.join(expected_dir, name), "wb") as f:
                    f.write(data)
            print(f"updated {os.path.basename(case)}: status {status}, files {sorted(made)}")
            return 0

        failures = []
        expected_stdout = read(os.path.join(case, "expected-stdout"))
        if args.suffix == ".exe" and os.path.exists(os.path.join(case, "expected-stdout.windows")):
            expected_stdout = read(os.path.join(case, "expected-stdout.windows"))
        if args.crlf_console:
            expected_stdout = expected_stdout.replace(b"\n", b"\r\n")
        if result.stdout != expected_stdout:
            failures.append("console output differs:\n  expected %r\n  actual   %r" % (expected_stdout, result.stdout))
        if os.path.exists(os.path.join(case, "expected-stderr")):
            expected_stderr = read(os.path.join(case, "expected-stderr"))
            if args.crlf_console:
                expected_stderr = expected_stderr.replace(b"\n", b"\r\n")
            if result.stderr != expected_stderr:
                failures.append("messages differ:\n  expected %r\n  actual   %r" % (expected_stderr, result.stderr))
        elif result.stderr:
            sys.stderr.buffer.write(result.stderr)
        expected_status = int(read(os.path.join(case, "expected-status"), b"0").decode().strip())
        if status != expected_status:
            failures.append(f"exit status {status}, expected {expected_status}")
        expected_files = snapshot(os.path.join(case, "expected")) if os.path.isdir(os.path.join(case, "expected")) else {}
        for name, data in expected_files.items():
            if after.get(name) != data:
                failures.append(f"{name} differs:\n  expected {data[:4000]!r}\n  actual   {after.get(name, b'(missing)')[:4000]!r}")
        for name in made:
            if name not in expected_files:
                failures.append(f"unexpected file {name} (or an input file changed)")
        for name in inputs:
            if name not in after:
                failures.append(f"input file {name} was removed")
        for failure in failures:
            print(failure)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
