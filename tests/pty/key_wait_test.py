#!/usr/bin/env python3
"""The programs at a real terminal: a pseudo-terminal, driven as a person would.

Each session types the answers of the worked example, waits for the completion
message and for the program to switch the terminal to its key read, presses a
key (or sends a signal) and then checks:
  - the program was still waiting when the key came;
  - the key was not echoed, and no byte of it was left for the next program;
  - `stty -g` after the program is what it was before;
  - the exit status: ranvek-a ends with the key's code (13 Enter, 27 Esc,
    113 q, 3 Ctrl+C, 28 Ctrl+\\, 0 for F1 to F10, 224 for F11, F12 and the
    cursor keys), the others with 0.

    key_wait_test.py --bin-dir BUILD [unittest options]

Exits with 77 (a skip for CTest) where the machine has no pseudo-terminal.
"""
import argparse
import fcntl
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLE = os.path.join(ROOT, "examples", "DET.UP")
ANSWERS = open(os.path.join(ROOT, "examples", "DET.answers"), "rb").read()
# The whole completion line, its line end included (the terminal shows it as
# CR LF): a part of it read later would count as output after the key.
WRITTEN = "записан на диск!\r\n".encode("cp866")
MARK = b"<end of program output>"
SKIP = 77
# Only a program that hangs meets these; a passing run never waits for them.
DEADLINE = 20.0

ENTER, ESC, CTRL_C, F1 = b"\r", b"\x1b", b"\x03", b"\x1bOP"
# Every function and cursor key as an xterm sends it, with the first code of
# the console key read: 0 for F1 to F10, 224 for F11, F12 and the cursor keys.
FUNCTION_AND_CURSOR_KEYS = (
    [(f"F{n}", b"\x1bO" + bytes([ord("P") + n - 1]), 0) for n in range(1, 5)] +
    [(f"F{n}", b"\x1b[%d~" % code, 0) for n, code in zip(range(5, 11), (15, 17, 18, 19, 20, 21))] +
    [("F11", b"\x1b[23~", 224), ("F12", b"\x1b[24~", 224)] +
    [(name, b"\x1b[" + final, 224) for name, final in
     (("cursor up", b"A"), ("cursor down", b"B"), ("cursor right", b"C"), ("cursor left", b"D"),
      ("Home", b"H"), ("End", b"F"), ("Home, Linux console", b"1~"), ("End, Linux console", b"4~"))] +
    # With Shift, Alt or Ctrl held, xterm puts the modifier after a ";": the same first code, and
    # nothing of the sequence is left behind.
    [(name, b"\x1b[" + rest, code) for name, rest, code in
     (("Shift+F1", b"1;2P", 0), ("Alt+F4", b"1;3S", 0), ("Shift+F5", b"15;2~", 0), ("Ctrl+F10", b"21;5~", 0),
      ("Ctrl+Alt+Shift+F8", b"19;8~", 0), ("Shift+F12", b"24;2~", 224), ("Ctrl+cursor up", b"1;5A", 224),
      ("Shift+End", b"1;2F", 224))])

bin_dir = None


def stty(fd):
    return subprocess.run(["stty", "-g"], stdin=fd, stdout=subprocess.PIPE, check=True).stdout


def no_pseudo_terminal():
    """Why no pseudo-terminal can be opened here, or None when one can."""
    try:
        master, slave = os.openpty()
    except OSError as error:
        return f"no pseudo-terminal on this machine ({error})"
    os.close(master)
    os.close(slave)
    return None


def take_terminal():
    """In the child: a session of its own with the pseudo-terminal as its controlling terminal."""
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Session:
    """One run of a program on a fresh pseudo-terminal in a scratch folder."""

    def __init__(self, program, locale="C", files=None):
        self.work = tempfile.mkdtemp(prefix="ranvek-pty-")
        for name, content in (files or {"DET.UP": open(EXAMPLE, "rb").read()}).items():
            with open(os.path.join(self.work, name), "wb") as file:
                file.write(content)
        self.master, self.slave = os.openpty()
        self.before = stty(self.slave)
        self.output = b""
        # The terminal's character set comes from the locale: in C the texts stay code page 866.
        env = dict(os.environ, LC_ALL=locale)
        self.process = subprocess.Popen([os.path.join(bin_dir, program)], cwd=self.work, stdin=self.slave,
                                        stdout=self.slave, stderr=self.slave, preexec_fn=take_terminal, env=env)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)
        shutil.rmtree(self.work, ignore_errors=True)

    def read_until(self, marker):
        end = time.monotonic() + DEADLINE
        while marker not in self.output:
            ready, _, _ = select.select([self.master], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                raise AssertionError(f"no {marker!r} on the terminal; it shows {self.output[-300:]!r}")
            self.output += os.read(self.master, 4096)

    def wait_for_key_read(self):
        """Until the program has put the terminal into its key-read mode: no echo, no line editing."""
        end = time.monotonic() + DEADLINE
        while termios.tcgetattr(self.slave)[3] & (termios.ECHO | termios.ICANON):
            if self.process.poll() is not None:
                raise AssertionError(f"the program ended ({self.process.returncode}) without waiting for a key")
            if time.monotonic() > end:
                raise AssertionError("the terminal never left line mode for the key read")
            time.sleep(0.01)

    def finish(self):
        """Waits for the end; returns the status, what the terminal showed after the key, what was left unread."""
        shown_before = len(self.output)
        status = self.process.wait(timeout=DEADLINE)
        # Output reaches the master in order: whatever the key echoed comes before the mark.
        os.write(self.slave, MARK)
        self.read_until(MARK)
        shown = self.output[shown_before:self.output.index(MARK, shown_before)]
        self.after = stty(self.slave)
        tty.setraw(self.slave, termios.TCSANOW)  # the default would drop what is left
        left = b""
        while select.select([self.slave], [], [], 0)[0]:
            left += os.read(self.slave, 4096)
        return status, shown, left


class KeyWaitTest(unittest.TestCase):
    def session(self, program, press):
        session = Session(program)
        try:
            os.write(session.master, ANSWERS)
            session.read_until(WRITTEN)
            session.wait_for_key_read()
            self.assertIsNone(session.process.poll(), "ended before a key was pressed")
            press(session)
            status, shown, left = session.finish()
            self.assertEqual(shown, b"", "the key was echoed, or output followed it")
            self.assertEqual(left, b"", "part of the key was left for the next program")
            self.assertEqual(session.after, session.before, "terminal settings changed")
            return status
        finally:
            session.close()

    def test_ranvek_a_ends_with_the_key(self):
        keys = [("Enter", ENTER, 13), ("Esc", ESC, 27), ("q", b"q", 113), ("Ctrl+C", CTRL_C, 3),
                ("Ctrl+\\", b"\x1c", 28),
                ("F1, Linux console", b"\x1b[[A", 0), ("F5, Linux console", b"\x1b[[E", 0),
                ("cursor up, application mode", b"\x1bOA", 224), ("Delete", b"\x1b[3~", 224)]
        for name, key, status in keys + FUNCTION_AND_CURSOR_KEYS:
            with self.subTest(key=name):
                self.assertEqual(self.session("ranvek-a", lambda s: os.write(s.master, key)), status)

    def test_other_programs_end_with_0_whatever_the_key(self):
        for program in ("ranvek", "ranvek-b"):
            for name, key in (("q", b"q"), ("Ctrl+C", CTRL_C), ("F1", F1)):
                with self.subTest(program=program, key=name):
                    self.assertEqual(self.session(program, lambda s: os.write(s.master, key)), 0)

    def test_a_signal_during_the_key_wait_restores_the_terminal(self):
        for program in ("ranvek", "ranvek-a"):
            for sig in (signal.SIGTERM, signal.SIGHUP):
                with self.subTest(program=program, signal=sig.name):
                    status = self.session(program, lambda s: s.process.send_signal(sig))
                    self.assertEqual(status, -sig)


def main(module=None, also_needed=None):
    """Runs the tests of a module (this one by default) with bin_dir from --bin-dir;
    `also_needed` tells why they cannot run here, or None."""
    global bin_dir
    module = module or sys.modules[__name__]
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    args, rest = parser.parse_known_args()
    bin_dir = module.bin_dir = os.path.abspath(args.bin_dir)
    reason = no_pseudo_terminal() or (also_needed and also_needed())
    if reason:
        print(f"SKIPPED: {reason}")
        return SKIP
    result = unittest.main(module=module, argv=[sys.argv[0], "-v"] + rest, exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
