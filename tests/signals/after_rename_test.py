#!/usr/bin/env python3
"""A signal that comes the moment the CLS file has taken its name.

Each converter runs the worked example from piped answers with a stand-in for
rename(2) (a library loaded first) that sends the program SIGTERM right after
the rename.  Once the name holds the new file the run is done: the signal
waits until the completion message is on the console and then ends the run
as finished (status 0, no key wait), so that a status other than 0 always
means the earlier file is there; DET.cls is the new file and no temporary
file is left.

    after_rename_test.py --bin-dir BUILD --shim LIBRARY
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CASES = os.path.join(ROOT, "tests", "e2e", "cases")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--shim", required=True)
    args = parser.parse_args()
    failures = []
    for program in ("ranvek", "ranvek-b", "ranvek-a"):
        case = os.path.join(program, "worked-example")
        work = tempfile.mkdtemp(prefix="ranvek-rename-")
        try:
            shutil.copy(os.path.join(ROOT, "examples", "DET.UP"), work)
            with open(os.path.join(work, "DET.cls"), "wb") as f:
                f.write(b"an earlier result\r\nEND-OF-PATH")
            # A sanitized program finds the stand-in ahead of its own runtime: allowed here.
            env = dict(os.environ, LC_ALL="C", LD_PRELOAD=os.path.abspath(args.shim),
                       ASAN_OPTIONS="verify_asan_link_order=0")
            result = subprocess.run([os.path.join(args.bin_dir, program)], cwd=work, env=env, timeout=60,
                                    input=read(os.path.join(CASES, case, "stdin")), stdout=subprocess.PIPE)
            written = "записан на диск!\n".encode("cp866")
            checks = [
                (result.returncode == 0, f"ended with {result.returncode}, not 0"),
                (result.stdout.endswith(written), f"no completion message at the end: {result.stdout[-120:]!r}"),
                (sorted(os.listdir(work)) == ["DET.UP", "DET.cls"], f"files left: {sorted(os.listdir(work))}"),
                (read(os.path.join(work, "DET.cls")) == read(os.path.join(CASES, case, "expected", "DET.cls")),
                 "DET.cls is not the new file"),
            ]
            failures += [f"{program}: {message}" for ok, message in checks if not ok]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
