#!/usr/bin/env python3
"""The programs at a terminal that speaks UTF-8, and at one in the C locale.

At a UTF-8 terminal (LC_ALL=C.UTF-8) every text shows in UTF-8, what is typed
is taken as UTF-8 and held as code page 866 inside: a Cyrillic name counts
letters, opens the file named in UTF-8 on disk, and reaches "TOOL PATH/" in
code page 866 like a Cyrillic tool text.  In the C locale the bytes stay code
page 866 as on a pipe.

    terminal_charset_test.py --bin-dir BUILD [unittest options]

Exits with 77 (a skip for CTest) where the machine has no pseudo-terminal or
no C.UTF-8 locale.
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import key_wait_test  # noqa: E402
from key_wait_test import ANSWERS, EXAMPLE, Session, stty  # noqa: E402

UTF8 = "C.UTF-8"
PROGRAM = open(EXAMPLE, "rb").read()
EXPECTED_CLS = open(os.path.join(key_wait_test.ROOT, "tests", "e2e", "cases", "ranvek", "worked-example",
                                 "expected", "DET.cls"), "rb").read()
# Texts the dialogue writes, as the terminal must show them.
SHOWN = ["\tПрограмма - декодировщик ", "ВВЕДИТЕ ИМЯ ВХОДНОГО ФАЙЛА (максимум 15 символов) :",
         "Выберите номер стойки ЧПУ:\r\n\t\tНЕЙРОН -       1", "Введите координаты точки подхода к заготовке:",
         "Загрузка инструмента! T= 1"]


NAME_PROMPT = "(максимум 15 символов) :".encode("utf-8")


def answers(name, radius="2"):
    """The worked example's answers typed at a UTF-8 terminal, with another name and radius text."""
    lines = ANSWERS.decode("ascii").split("\n")
    lines[0] = name
    lines[7] = radius
    return "\r".join(lines).encode("utf-8")


# Linux's value, for a Python whose termios does not name it.
IUTF8 = getattr(termios, "IUTF8", 0o40000)


def line_editing(session):
    """Whether the terminal's line editing takes UTF-8 characters whole (IUTF8)."""
    return bool(termios.tcgetattr(session.slave)[0] & IUTF8)


def line_editing_before(session):
    """The same before the program started (the input flags lead `stty -g`, in hexadecimal)."""
    return bool(int(session.before.split(b":")[0], 16) & IUTF8)


class TerminalCharsetTest(unittest.TestCase):
    def run_session(self, program, typed, files, locale=UTF8, key=b"\r", signal_in_key_wait=None, prompt=None):
        """Types the answers, waits for the key read, presses the key; gives the status, output and files.

        The terminal starts without IUTF8, as a fresh pseudo-terminal does; the
        program may set it for the run, but must leave the settings as it found them."""
        session = Session(program, locale=locale, files=files)
        try:
            self.assertFalse(line_editing_before(session))
            if prompt:
                session.read_until(prompt)
            os.write(session.master, typed)
            session.read_until("записан на диск!\r\n".encode("cp866" if locale == "C" else "utf-8"))
            session.wait_for_key_read()
            if signal_in_key_wait:
                session.process.send_signal(signal_in_key_wait)
            else:
                os.write(session.master, key)
            status = session.process.wait(timeout=20)
            self.assertEqual(stty(session.slave), session.before, "terminal settings changed")
            written = {}
            for name in os.listdir(session.work):
                with open(os.path.join(session.work, name), "rb") as file:
                    written[name] = file.read()
            return status, session.output, written
        finally:
            session.close()

    def test_texts_show_in_utf8_and_a_cyrillic_name_opens_its_file(self):
        name = "ДЕТАЛЬ12"
        status, output, files = self.run_session("ranvek", answers(name, "2мм"), {name: PROGRAM})
        self.assertEqual(status, 0)
        shown = output.decode("utf-8")  # no byte of code page 866 reaches the terminal
        for text in SHOWN + [f"Файл  {name}.cls  записан на диск!\r\n"]:
            self.assertIn(text, shown)
        expected = EXPECTED_CLS.replace(b"TOOL PATH/DET.UP,TOOL,F10R2",
                                        f"TOOL PATH/{name},TOOL,F10R2мм".encode("cp866"))
        self.assertEqual(sorted(files), sorted([name, name + ".cls"]))
        self.assertEqual(files[name + ".cls"], expected)

    def test_a_name_of_15_cyrillic_letters_is_taken(self):
        name = "ПРОГРАММАДЕТАЛИ"
        status, output, files = self.run_session("ranvek-b", answers(name), {name: PROGRAM})
        self.assertEqual(status, 0)
        self.assertIn("Файл  ПРОГРАММ.cls  записан на диск!", output.decode("utf-8"))
        # ranvek-b writes the name whole into "TOOL PATH/".
        expected = EXPECTED_CLS.replace(b"TOOL PATH/DET.UP", f"TOOL PATH/{name}".encode("cp866"))
        self.assertEqual(files["ПРОГРАММ.cls"], expected)

    def test_a_cyrillic_key_ends_ranvek_a_with_its_code_page_866_code(self):
        status, _, _ = self.run_session("ranvek-a", answers("DET.UP"), {"DET.UP": PROGRAM}, key="Ж".encode("utf-8"))
        self.assertEqual(status, 0x86)

    def test_a_character_beyond_code_page_866_is_a_question_mark(self):
        status, _, files = self.run_session("ranvek", answers("DET.UP", "2\U0001F600"), {"DET.UP": PROGRAM})
        self.assertEqual(status, 0)
        self.assertIn(b"TOOL PATH/DET.UP,TOOL,F10R2?\r\n", files["DET.cls"])

    def test_an_erased_letter_is_erased_whole(self):
        # The terminal edits the line: a Cyrillic letter typed and erased must
        # leave no half of it in the name.
        name = "ДЕТАЛЬ12"
        typed = answers(name + "Ж\x7f", "2мм\x7fм")
        status, output, files = self.run_session("ranvek", typed, {name: PROGRAM}, prompt=NAME_PROMPT)
        self.assertEqual(status, 0)
        self.assertIn(f"Файл  {name}.cls  записан на диск!", output.decode("utf-8"))
        self.assertIn(f"TOOL PATH/{name},TOOL,F10R2мм\r\n".encode("cp866"), files[name + ".cls"])

    def test_a_signal_leaves_the_terminal_as_it_was(self):
        # In the dialogue: Ctrl+C, the terminal's own interrupt, and the signals
        # of a closed pipe and of a file-size limit sent from outside.
        signals = [("Ctrl+C", signal.SIGINT, lambda s: os.write(s.master, "ДЕТ\x03".encode("utf-8"))),
                   ("SIGPIPE", signal.SIGPIPE, lambda s: s.process.send_signal(signal.SIGPIPE)),
                   ("SIGXFSZ", signal.SIGXFSZ, lambda s: s.process.send_signal(signal.SIGXFSZ))]
        for name, number, send in signals:
            with self.subTest(signal=name):
                session = Session("ranvek", locale=UTF8)
                try:
                    session.read_until(NAME_PROMPT)
                    self.assertTrue(line_editing(session), "no IUTF8 while the dialogue runs")
                    send(session)
                    self.assertEqual(session.process.wait(timeout=20), -number)
                    self.assertEqual(stty(session.slave), session.before, "terminal settings changed")
                finally:
                    session.close()
        # A signal in the key wait.
        for program in ("ranvek", "ranvek-a"):
            with self.subTest(program=program):
                status, _, _ = self.run_session(program, answers("DET.UP"), {"DET.UP": PROGRAM},
                                                signal_in_key_wait=signal.SIGTERM)
                self.assertEqual(status, -signal.SIGTERM)

    def test_a_utf8_locale_named_but_not_installed_still_means_utf8(self):
        locale = "ru_RU.UTF-8"
        if {"ru_RU.utf8", "ru_RU.UTF-8"} & set(installed_locales()):
            self.skipTest(f"{locale} is installed here")
        name = "ДЕТАЛЬ12"
        status, output, files = self.run_session("ranvek", answers(name, "2мм"), {name: PROGRAM}, locale=locale)
        self.assertEqual(status, 0)
        for text in SHOWN + [f"Файл  {name}.cls  записан на диск!\r\n"]:
            self.assertIn(text, output.decode("utf-8"))
        self.assertIn(f"TOOL PATH/{name},TOOL,F10R2мм\r\n".encode("cp866"), files[name + ".cls"])

    def test_the_viewer_reports_in_utf8_and_takes_a_utf8_name(self):
        work = tempfile.mkdtemp(prefix="ranvek-pty-")
        master, slave = os.openpty()
        try:
            with open(os.path.join(work, "Деталь.cls"), "wb") as cls:
                cls.write(EXPECTED_CLS)
            process = subprocess.run([os.path.join(key_wait_test.bin_dir, "ranvek-view"), "Деталь.cls"], cwd=work,
                                     stdin=slave, stdout=slave, stderr=slave, env=dict(os.environ, LC_ALL=UTF8),
                                     timeout=20)
            os.close(slave)
            slave = None
            shown = b""
            while select.select([master], [], [], 0.5)[0]:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the terminal's other side is closed
                    break
                if not chunk:
                    break
                shown += chunk
            self.assertEqual(process.returncode, 0)
            text = shown.decode("utf-8")
            self.assertIn("ranvek-view", text)
            self.assertIn("Деталь.cls", text)
            self.assertIn("Строк: 17", text)
            self.assertTrue(os.path.exists(os.path.join(work, "Деталь.svg")))
        finally:
            os.close(master)
            if slave is not None:
                os.close(slave)
            shutil.rmtree(work, ignore_errors=True)

    def test_the_c_locale_keeps_code_page_866(self):
        status, output, files = self.run_session("ranvek", ANSWERS.replace(b"\n", b"\r"), {"DET.UP": PROGRAM},
                                                 locale="C")
        self.assertEqual(status, 0)
        for text in SHOWN:
            self.assertIn(text.encode("cp866"), output)
        self.assertEqual(files["DET.cls"], EXPECTED_CLS)


def installed_locales():
    return subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, text=True).stdout.split()


def no_utf8_locale():
    return None if {"C.UTF-8", "C.utf8"} & set(installed_locales()) else "no C.UTF-8 locale on this machine"


if __name__ == "__main__":
    sys.exit(key_wait_test.main(sys.modules[__name__], no_utf8_locale))
