#!/usr/bin/env python3
"""The Windows programs at a console: wine on a pseudo-terminal.

Wine gives a program started on a terminal a Windows console of its own and
shows that console's output on the terminal in UTF-8.  Each session types the
answers of the worked example, waits for the completion message and presses a
key; then it checks:
  - the Russian texts arrive as the right letters: the console's output code
    page is 866 while the program runs (in any other code page, or bytes
    translated on the way, the letters come out as others);
  - the key read is the console's own (no line wait, no echo): ranvek-a ends
    with the key's code (13 Enter, 27 Esc, 113 q, 224 for a cursor key, 134
    for Ж), the other programs with 0.  (Wine's console does not turn a
    terminal's function-key sequences into keys, so F1's 0 is left to
    key_wait_test.py with the Linux programs.)
  - a Cyrillic name typed at the console opens the file of that name and
    names the CLS file and "TOOL PATH/" after it.
  - Ctrl+C at a tool-change dialogue, with an earlier DET.cls beside the
    control program, ends the program and leaves that file byte for byte and
    no other file behind.

    wine_console_test.py --bin-dir BUILD [--wine LOADER] [unittest options]

Exits with 77 (a skip) where there is no pseudo-terminal or no wine loader,
with the reason printed.
"""
import argparse
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from key_wait_test import SKIP, no_pseudo_terminal, take_terminal
from interrupt_test import EARLIER, FIRST_TOOL, PROGRAM

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
from run_wine import wine_prefix  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLE = os.path.join(ROOT, "examples", "DET.UP")
# A console's Enter is a carriage return; a line feed would be a character of the answer.
ANSWERS = open(os.path.join(ROOT, "examples", "DET.answers"), "rb").read().replace(b"\n", b"\r")
DEADLINE = 20.0  # only a program that hangs meets it
# Terminal control sequences of wine's console renderer (cursor moves, hiding
# the cursor) between the letters; it draws some blanks as cursor moves, so
# texts are compared without their white space.
CONTROL = re.compile(r"\x1b\[[?0-9;]*[A-Za-z]")
BLANK = re.compile(r"\s+")


def letters(text):
    return BLANK.sub("", text)

bin_dir = None
wine = None
wine_env = None


class Session:
    def __init__(self, program, files=None):
        self.work = tempfile.mkdtemp(prefix="ranvek-wine-pty-")
        if files is None:
            shutil.copy(EXAMPLE, self.work)
        for name, data in (files or {}).items():
            with open(os.path.join(self.work, name), "wb") as f:
                f.write(data)
        self.master, slave = os.openpty()
        self.output = b""
        self.process = subprocess.Popen([wine, os.path.join(bin_dir, program + ".exe")], cwd=self.work,
                                        stdin=slave, stdout=slave, stderr=slave, preexec_fn=take_terminal,
                                        env=wine_env)
        os.close(slave)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        shutil.rmtree(self.work, ignore_errors=True)

    def text(self):
        """What the terminal shows, without control sequences and white space."""
        return letters(CONTROL.sub("", self.output.decode("utf-8", errors="replace")))

    def pump(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if ready:
            try:
                self.output += os.read(self.master, 4096)
            except OSError:  # the terminal's last user is gone
                return False
        return bool(ready)

    def read_until(self, text):
        word = letters(text)
        end = time.monotonic() + DEADLINE
        while word not in self.text():
            if time.monotonic() > end or (not self.pump(0.2) and self.process.poll() is not None):
                raise AssertionError(f"no {word!r} on the terminal; it shows {self.text()[-300:]!r}")

    def wait_for_raw_mode(self):
        """Until wine's console has taken the terminal over: before, the terminal
        itself would echo the answers and turn their Enter into a line feed."""
        end = time.monotonic() + DEADLINE
        while termios.tcgetattr(self.master)[3] & (termios.ECHO | termios.ICANON):
            if time.monotonic() > end or self.process.poll() is not None:
                raise AssertionError("wine's console never took the terminal over")
            self.pump(0.05)

    def finish(self):
        status = self.process.wait(timeout=DEADLINE)
        while self.pump(0.2):
            pass
        return status


class WineConsoleTest(unittest.TestCase):
    def session(self, program, key, name="DET.UP", check=None):
        """Types the answers (with `name` as the file name), presses the key; `check` sees the folder."""
        with open(EXAMPLE, "rb") as example:
            session = Session(program, {name: example.read()})
        try:
            # The banner (or the first prompt) is up: the console exists and is read line by line.
            session.read_until("ВВЕДИТЕ ИМЯ ВХОДНОГО ФАЙЛА")
            session.wait_for_raw_mode()
            os.write(session.master, name.encode("utf-8") + ANSWERS[ANSWERS.index(b"\r"):])
            session.read_until("записан на диск!")
            time.sleep(0.5)
            self.assertIsNone(session.process.poll(), "ended before a key was pressed")
            os.write(session.master, key)
            status = session.finish()
            if key.isalpha():
                after = session.text().rsplit(letters("записан на диск!"), 1)[1]
                self.assertNotIn(key.decode(), after, "the key was echoed")
            if check:
                check(session.work)
            return status, session.text()
        finally:
            session.close()

    def test_texts_in_code_page_866_and_the_key_as_exit_status(self):
        # Wine's console takes a lone ESC from the terminal for the start of a
        # key sequence until more comes; a second ESC makes the first one a key
        # (the second is left unread when the program ends).
        keys = [("Enter", b"\r", 13), ("Esc", b"\x1b\x1b", 27), ("q", b"q", 113), ("cursor up", b"\x1b[A", 224),
                ("Ж", "Ж".encode("utf-8"), 0x86)]
        for name, key, expected in keys:
            with self.subTest(key=name):
                status, text = self.session("ranvek-a", key)
                self.assertEqual(status, expected)
                self.assertIn(letters("Файл  DET.cls  записан на диск!"), text)
                self.assertIn(letters("Выберите номер стойки ЧПУ:"), text)

    def test_other_programs_end_with_0(self):
        for program in ("ranvek", "ranvek-b"):
            with self.subTest(program=program):
                status, text = self.session(program, b"q")
                self.assertEqual(status, 0)
                self.assertIn(letters("Введите координаты точки подхода к заготовке:"), text)

    def test_a_cyrillic_name_typed_at_the_console_opens_its_file(self):
        # The console reads code page 866; the name reaches the file system in UTF-16.
        name = "ДЕТАЛЬ12"

        def check(work):
            self.assertEqual(sorted(os.listdir(work)), sorted([name, name + ".cls"]))
            with open(os.path.join(work, name + ".cls"), "rb") as cls:
                self.assertIn(f"TOOL PATH/{name},".encode("cp866"), cls.read())

        status, text = self.session("ranvek", b"q", name, check)
        self.assertEqual(status, 0)
        self.assertIn(letters(f"Файл  {name}.cls  записан на диск!"), text)


class WineInterruptTest(unittest.TestCase):
    def test_ctrl_c_at_a_tool_change_leaves_the_earlier_file(self):
        session = Session("ranvek", {"DET.UP": PROGRAM, "DET.cls": EARLIER})
        try:
            session.read_until("ВВЕДИТЕ ИМЯ ВХОДНОГО ФАЙЛА")
            session.wait_for_raw_mode()
            os.write(session.master, FIRST_TOOL.replace(b"\n", b"\r"))
            session.read_until("Смена инструмента! T= 12 Выберите номер инструмента:")
            time.sleep(0.5)
            during = os.listdir(session.work)
            os.write(session.master, b"\x03")
            session.finish()  # wine's own end of a process by Ctrl+C gives the status 0
            with open(os.path.join(session.work, "DET.cls"), "rb") as f:
                self.assertEqual(f.read(), EARLIER)
            self.assertEqual(sorted(os.listdir(session.work)), ["DET.UP", "DET.cls"])
            self.assertEqual(len(during), 3, f"no new file was being written beside DET.cls: {during}")
        finally:
            session.close()


def main():
    global bin_dir, wine, wine_env
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True, help="folder of the .exe programs")
    parser.add_argument("--wine", default="/usr/lib/wine/wine64")
    args, rest = parser.parse_known_args()
    bin_dir = os.path.abspath(args.bin_dir)
    wine = shutil.which(args.wine)
    if wine is None:
        print(f"SKIPPED: no wine loader at {args.wine}")
        return SKIP
    reason = no_pseudo_terminal()
    if reason:
        print(f"SKIPPED: {reason}")
        return SKIP
    wineserver = shutil.which("wineserver", path=os.path.dirname(wine)) or "wineserver"
    with wine_prefix(wine, wineserver) as env:
        wine_env = dict(os.environ, LANG="C.UTF-8", **env)
        result = unittest.main(argv=[sys.argv[0], "-v"] + rest, exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
