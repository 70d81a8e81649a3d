#!/usr/bin/env python3
"""What ranvek-view promises when its writing fails or it is stopped, run as a
user would run it, in a scratch folder holding DET.cls and an earlier DET.svg:
  - a report that cannot be written (standard output on /dev/full, or a pipe
    whose reader has gone) ends with status 2 and says so on standard error;
    the picture is written all the same;
  - SIGINT or SIGTERM while the picture is being drawn ends the program by
    that very signal (a shell sees 130, 143), the earlier picture keeps its
    bytes and no other file is left;
  - a read error in the second pass over the file (made by strace, which
    fails the first read of that pass) leaves the earlier picture and no other
    file, with status 2; skipped where strace is missing or cannot trace.

    promises_test.py --bin-dir BUILD [unittest options]
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
WORKED_EXAMPLE = os.path.join(HERE, "..", "e2e", "cases", "ranvek-view", "worked-example", "input", "DET.cls")
EARLIER = b"<svg><!-- an earlier picture of DET.cls --></svg>\n"
DEADLINE = 60
bin_dir = None


def long_program(moves):
    """A CLS file of `moves` short moves along a zigzag: a picture that takes a while to draw."""
    lines = [b"TOOL PATH/LONG,TOOL,F10R2", b"TLDATA/MILL,10.0000,2.0000,50.0000,0.0000,0.0000",
             b"FROM/0.0000,0.0000,100.0000", b"FEDRAT/300.0000"]
    lines += [b"GOTO/%d.%04d,%d.0000,5.0000" % (i // 10000, i % 10000, i % 7) for i in range(moves)]
    lines.append(b"END-OF-PATH")
    return b"\r\n".join(lines)


class Folder:
    """A scratch folder with DET.cls and the earlier DET.svg."""

    def __init__(self, test, cls):
        self.path = tempfile.mkdtemp(prefix="ranvek-view-promises-")
        test.addCleanup(shutil.rmtree, self.path, True)
        self.write("DET.cls", cls)
        self.write("DET.svg", EARLIER)

    def write(self, name, data):
        with open(os.path.join(self.path, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def files(self):
        return sorted(os.listdir(self.path))


class ViewPromisesTest(unittest.TestCase):
    def viewer(self):
        return os.path.join(bin_dir, "ranvek-view")

    def worked_example(self):
        with open(WORKED_EXAMPLE, "rb") as f:
            return Folder(self, f.read())

    def test_a_report_that_cannot_be_written_ends_with_status_2(self):
        for where in ("/dev/full", "a closed pipe"):
            with self.subTest(report=where):
                folder = self.worked_example()
                if where == "/dev/full":
                    if not os.path.exists("/dev/full"):
                        self.skipTest("no /dev/full here")
                    with open("/dev/full", "wb") as full:
                        run = subprocess.run([self.viewer(), "DET.cls"], cwd=folder.path, stdout=full,
                                             stderr=subprocess.PIPE, timeout=DEADLINE)
                    status = run.returncode
                    messages = run.stderr
                else:
                    reader, writer = os.pipe()
                    os.close(reader)
                    # The program is started as a shell starts it: SIGPIPE at its default.
                    child = subprocess.Popen([self.viewer(), "DET.cls"], cwd=folder.path, stdout=writer,
                                             stderr=subprocess.PIPE, restore_signals=True)
                    os.close(writer)
                    messages = child.communicate(timeout=DEADLINE)[1]
                    status = child.returncode
                self.assertEqual(status, 2)
                self.assertEqual(messages, "ranvek-view: нельзя вывести отчёт\n".encode("cp866"))
                self.assertTrue(folder.read("DET.svg").startswith(b"<?xml"), "the picture was not written")
                self.assertEqual(folder.files(), ["DET.cls", "DET.svg"])

    def test_an_interrupt_while_drawing_leaves_the_earlier_picture(self):
        cls = long_program(1_500_000)
        temporary = re.compile(r"DET\.svg\..+\.tmp$")
        for number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=number.name):
                folder = Folder(self, cls)
                child = subprocess.Popen([self.viewer(), "DET.cls"], cwd=folder.path, stdout=subprocess.DEVNULL,
                                         restore_signals=True)
                seen = []
                end = time.monotonic() + DEADLINE
                while not seen and child.poll() is None and time.monotonic() < end:
                    seen = [name for name in os.listdir(folder.path) if temporary.match(name)]
                if seen:
                    child.send_signal(number)
                status = child.wait(timeout=DEADLINE)
                self.assertTrue(seen, f"no picture was seen being written beside DET.svg (status {status})")
                self.assertEqual(status, -number, "the program did not end by the signal")
                self.assertEqual(folder.read("DET.svg"), EARLIER)
                self.assertEqual(folder.files(), ["DET.cls", "DET.svg"])

    def test_a_read_error_in_the_second_pass_leaves_the_earlier_picture(self):
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("strace is missing (Debian package strace)")
        folder = self.worked_example()
        cls = os.path.join(folder.path, "DET.cls")
        # Both passes read the file alike: the first read of the second comes
        # after half of all the reads.
        counted = subprocess.run([strace, "-qq", "-e", "trace=read", "-P", cls, self.viewer(), "DET.cls"],
                                 cwd=folder.path, capture_output=True, timeout=DEADLINE)
        reads = len(re.findall(rb"^read\(", counted.stderr, re.MULTILINE))
        if counted.returncode != 0 or reads < 2:
            self.skipTest(f"strace cannot trace here: {counted.stderr[-200:]!r}")
        self.assertEqual(reads % 2, 0, counted.stderr)
        folder.write("DET.svg", EARLIER)
        run = subprocess.run([strace, "-qq", "-o", "/dev/null", "-e", "trace=read", "-P", cls,
                              "-e", f"inject=read:error=EIO:when={reads // 2 + 1}", self.viewer(), "DET.cls"],
                             cwd=folder.path, capture_output=True, timeout=DEADLINE)
        self.assertEqual(run.returncode, 2, run.stderr)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(folder.read("DET.svg"), EARLIER)
        self.assertEqual(folder.files(), ["DET.cls", "DET.svg"])


def main():
    global bin_dir
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    args, rest = parser.parse_known_args()
    bin_dir = os.path.abspath(args.bin_dir)
    # The viewer's texts follow the locale's character set: code page 866 in C.
    os.environ["LC_ALL"] = "C"
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
