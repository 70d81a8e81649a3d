#!/usr/bin/env python3
"""Interrupts and job control at a real terminal, the program started as a shell does.

A session leader (a forked child standing for the shell) makes a pseudo-terminal
its controlling terminal and starts the program in a process group of its own in
the terminal's foreground, then reports how the program ended or stopped.  Each
session types answers at a tool-change dialogue (T5, then T12) of a control
program whose earlier CLS file, DET.cls, lies beside it, and checks:
  - Ctrl+C, SIGTERM and SIGHUP at the dialogue: the program ends by that very
    signal (a shell sees 130, 143, 129), DET.cls keeps its bytes, no temporary
    file is left, `stty -g` is what it was;
  - SIGHUP ignored when the program starts (nohup) stays ignored: the run goes on
    and writes the new DET.cls;
  - Ctrl+Z at the key wait stops the program with the terminal as it was, and it
    waits raw again when continued;
  - an Enter typed before the key wait gives 13 (ranvek-a's exit status);
  - Ctrl+D (the end of input) at the controller question, at the first tool
    dialogue and at a tool change: the run is abandoned as by an interrupt,
    with the earlier DET.cls, no other file, the terminal as it was, a
    Russian message and the status of an input failure (255; ranvek-a 1).

    interrupt_test.py --bin-dir BUILD [unittest options]

Exits with 77 (a skip for CTest) where the machine has no pseudo-terminal.
"""
import fcntl
import os
import re
import select
import shutil
import signal
import sys
import tempfile
import termios
import time
import unittest

import key_wait_test
from key_wait_test import DEADLINE, stty

PROGRAM = b"T5\nG1 X1 Y1 Z1 F100\nT12\nG3 X2 Y2 I1 J1\n"
EARLIER = b"an earlier result of DET.UP\r\nEND-OF-PATH"
FIRST_TOOL = b"DET.UP\n1\n0 0 100\n1 10 2 50 0 0\n"
SECOND_TOOL = b"2 12 6 1 2 60 20 0 8\n"
# ASCII, so whatever character set the console texts take on the way: the
# heading of the second tool, then the prompt for its kind.
SECOND_HEADING, KIND_PROMPT = re.compile(rb"T= ?12"), re.compile(rb"-->")
DONE = re.compile(rb"DET\.cls")  # in the completion message, after the last prompt
CONTROLLER_PROMPT, FIRST_HEADING = re.compile(rb" = $"), re.compile(rb"T= ?5")
ABANDONED = "Ввод прерван: файл DET.cls не записан.\n"
INPUT_FAILED = {"ranvek": 255, "ranvek-a": 1}

bin_dir = None


class ShellSession:
    """One run of a program in the foreground of a fresh pseudo-terminal, in a scratch folder."""

    def __init__(self, program, ignored=()):
        self.work = tempfile.mkdtemp(prefix="ranvek-pty-")
        for name, data in (("DET.UP", PROGRAM), ("DET.cls", EARLIER)):
            with open(os.path.join(self.work, name), "wb") as f:
                f.write(data)
        self.master, self.slave = os.openpty()
        self.before = stty(self.slave)
        self.output = b""
        self.events = b""
        report, self.report_write = os.pipe()
        self.report = report
        self.leader = os.fork()
        if self.leader == 0:
            self._lead(os.path.join(bin_dir, program), ignored)
        os.close(self.report_write)
        self.pid = int(self.next_event().split()[1])

    def _lead(self, path, ignored):
        """The shell's part, in the forked child: never returns."""
        try:
            os.close(self.master)
            os.close(self.report)
            os.setsid()
            fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
            child = os.fork()
            if child == 0:
                os.setpgid(0, 0)
                signal.signal(signal.SIGTTOU, signal.SIG_IGN)
                os.tcsetpgrp(self.slave, os.getpgrp())
                for number in (signal.SIGTTOU, signal.SIGPIPE, signal.SIGXFSZ, signal.SIGINT):
                    signal.signal(number, signal.SIG_DFL)
                for number in ignored:
                    signal.signal(number, signal.SIG_IGN)
                for fd in (0, 1, 2):
                    os.dup2(self.slave, fd)
                os.chdir(self.work)
                os.execv(path, [path])
            os.setpgid(child, child)
            os.write(self.report_write, b"pid %d\n" % child)
            while True:
                _, status = os.waitpid(child, os.WUNTRACED)
                if os.WIFSTOPPED(status):
                    os.write(self.report_write, b"stopped %d\n" % os.WSTOPSIG(status))
                elif os.WIFSIGNALED(status):
                    os.write(self.report_write, b"signal %d\n" % os.WTERMSIG(status))
                    break
                else:
                    os.write(self.report_write, b"exit %d\n" % os.WEXITSTATUS(status))
                    break
        finally:
            os._exit(0)

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.leader, 0)
        for fd in (self.master, self.slave, self.report):
            os.close(fd)
        shutil.rmtree(self.work, ignore_errors=True)

    def next_event(self, timeout=DEADLINE):
        """The next report of the session leader ("stopped 20", "signal 2", "exit 13"), or None."""
        end = time.monotonic() + timeout
        while b"\n" not in self.events:
            ready, _, _ = select.select([self.report, self.master], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                return None
            if self.master in ready:
                self.output += os.read(self.master, 4096)
            if self.report in ready:
                self.events += os.read(self.report, 64)
        line, self.events = self.events.split(b"\n", 1)
        return line.decode()

    def read_until(self, marker, after=0):
        """Reads until the pattern shows after the offset; returns the offset after it."""
        end = time.monotonic() + DEADLINE
        while not (found := marker.search(self.output, after)):
            ready, _, _ = select.select([self.master], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                raise AssertionError(f"no {marker.pattern!r} on the terminal; it shows {self.output[-300:]!r}")
            self.output += os.read(self.master, 4096)
        return found.end()

    def at_controller(self):
        os.write(self.master, b"DET.UP\n")
        self.read_until(CONTROLLER_PROMPT)

    def at_first_tool(self):
        os.write(self.master, b"DET.UP\n1\n0 0 100\n")
        self.read_until(KIND_PROMPT, self.read_until(FIRST_HEADING))

    def at_second_tool(self):
        """Types the answers up to the kind of the second tool and waits for its prompt."""
        os.write(self.master, FIRST_TOOL)
        self.read_until(KIND_PROMPT, self.read_until(SECOND_HEADING))

    def wait_for_mode(self, raw):
        """Until the terminal is in the key read's mode (raw) or in line mode again."""
        end = time.monotonic() + DEADLINE
        while bool(termios.tcgetattr(self.slave)[3] & (termios.ECHO | termios.ICANON)) == raw:
            if time.monotonic() > end:
                raise AssertionError("the terminal never changed its mode")
            time.sleep(0.01)

    def files(self):
        return sorted(os.listdir(self.work))

    def cls(self):
        with open(os.path.join(self.work, "DET.cls"), "rb") as f:
            return f.read()


class InterruptTest(unittest.TestCase):
    def session(self, program, ignored=()):
        session = ShellSession(program, ignored)
        self.addCleanup(session.close)
        return session

    def test_an_interrupt_at_a_tool_change_leaves_the_earlier_file(self):
        interrupts = [("Ctrl+C", signal.SIGINT, lambda s: os.write(s.master, b"\x03")),
                      ("SIGTERM", signal.SIGTERM, lambda s: os.kill(s.pid, signal.SIGTERM)),
                      ("SIGHUP", signal.SIGHUP, lambda s: os.kill(s.pid, signal.SIGHUP))]
        for program in ("ranvek", "ranvek-a"):
            for name, number, interrupt in interrupts:
                with self.subTest(program=program, interrupt=name):
                    session = self.session(program)
                    session.at_second_tool()
                    during = session.files()
                    interrupt(session)
                    # A shell shows this as 128 + the signal's number.
                    self.assertEqual(session.next_event(), f"signal {number}")
                    self.assertEqual(session.cls(), EARLIER)
                    self.assertEqual(session.files(), ["DET.UP", "DET.cls"])
                    self.assertEqual(stty(session.slave), session.before)
                    self.assertEqual(len(during), 3, f"no new file was being written beside DET.cls: {during}")

    def test_ctrl_d_abandons_the_run_as_an_interrupt_does(self):
        for program in ("ranvek", "ranvek-a"):
            for where in ("at_controller", "at_first_tool", "at_second_tool"):
                with self.subTest(program=program, at=where):
                    session = self.session(program)
                    getattr(session, where)()
                    shown = len(session.output)
                    os.write(session.master, b"\x04")
                    self.assertEqual(session.next_event(), f"exit {INPUT_FAILED[program]}")
                    self.assertEqual(session.cls(), EARLIER)
                    self.assertEqual(session.files(), ["DET.UP", "DET.cls"])
                    self.assertEqual(stty(session.slave), session.before)
                    # The message alone follows, in the terminal's character set.
                    said = session.output[shown:].replace(b"\r\n", b"\n")
                    self.assertIn(said, [b"\n" + ABANDONED.encode(charset) for charset in ("utf-8", "cp866")])

    def test_nohup_keeps_sighup_ignored(self):
        session = self.session("ranvek", ignored=(signal.SIGHUP,))
        session.at_second_tool()
        os.kill(session.pid, signal.SIGHUP)
        self.assertIsNone(session.next_event(timeout=0.5), "the program did not ignore SIGHUP")
        os.write(session.master, SECOND_TOOL)
        session.read_until(DONE, session.read_until(SECOND_HEADING))
        session.wait_for_mode(raw=True)
        os.kill(session.pid, signal.SIGHUP)
        self.assertIsNone(session.next_event(timeout=0.5), "the key wait did not ignore SIGHUP")
        os.write(session.master, b"\r")
        self.assertEqual(session.next_event(), "exit 0")
        self.assertTrue(session.cls().startswith(b"TOOL PATH/DET.UP,"))
        self.assertTrue(session.cls().endswith(b"\r\nEND-OF-PATH"))
        self.assertEqual(session.files(), ["DET.UP", "DET.cls"])

    def test_ctrl_z_at_the_key_wait_stops_with_the_terminal_restored(self):
        session = self.session("ranvek-a")
        session.at_second_tool()
        os.write(session.master, SECOND_TOOL)
        session.wait_for_mode(raw=True)
        os.write(session.master, b"\x1a")
        self.assertEqual(session.next_event(), f"stopped {signal.SIGTSTP}")
        self.assertEqual(stty(session.slave), session.before, "stopped with the terminal raw")
        os.kill(session.pid, signal.SIGCONT)
        session.wait_for_mode(raw=True)
        os.write(session.master, b"q")
        self.assertEqual(session.next_event(), "exit 113")
        self.assertEqual(stty(session.slave), session.before)

    def test_an_enter_typed_ahead_is_enter_at_the_key_wait(self):
        for ahead, status in ((b"\r", 13), (b"q", 113)):
            with self.subTest(typed_ahead=ahead):
                session = self.session("ranvek-a")
                os.write(session.master, FIRST_TOOL + SECOND_TOOL + ahead)
                self.assertEqual(session.next_event(), f"exit {status}")
                self.assertEqual(stty(session.slave), session.before)


if __name__ == "__main__":
    sys.exit(key_wait_test.main(sys.modules[__name__]))
