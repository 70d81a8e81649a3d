#!/usr/bin/env python3
"""Runs one end-to-end case: a folder of data, compared byte for byte.

The cases lie in a folder for each program they run, cases/PROGRAM/CASE; a
case in the folder of one program that runs another is a failure.

A case folder holds:
  cmd              the program to run (ranvek, ranvek-b, ranvek-a or ranvek-view) and its
                   arguments, split as a shell would; ranvek if absent
  input/           files copied into a fresh working folder before the run
  setup            optional shell commands run in the working folder before the run
  stdin            the operator's answers, piped to the program (empty if absent)
  expected-stdout  the console output, code page 866 bytes
  expected-stderr  optional: the messages on standard error (not compared if absent)
  expected-status  the exit status as the parent sees it (0 to 255)
  expected/        the whole working folder as the run must leave it: every file
                   (input files included), link and folder, byte for byte; a file
                   that vanished, changed or appeared is a failure
  expected-special optional: what expected/ cannot hold, one line each, a kind
                   and a name: "folder NAME" (an empty folder, which git does
                   not keep), "pipe NAME", "device NAME", "socket NAME" (never opened
                   here), "unchanged NAME" (a file too large to keep twice, such
                   as one the setup made: it holds what it held before the run);
                   and a file whose bytes are not the case's concern (a picture
                   in a case about the report, an option or an error), checked
                   only for its form: "present NAME" (a file, any bytes), "xml
                   NAME" (well-formed XML: an SVG picture), "html NAME" (an HTML
                   document: its doctype, every element closed in order but the
                   void ones, no bare "&" or "<" in its text, each script of type
                   application/json holding JSON); the NAME "-" checks standard
                   output so in place of expected-stdout. --update keeps these
                   lines and writes no bytes for their files
  locale           optional: the locale the program runs in (LC_ALL), C if absent,
                   so that the texts that follow the locale's character set
                   (help, version, the viewer's) do not depend on the machine's
  file-size-limit  optional: the largest file in bytes the program may write;
                   a write beyond it fails as on a full disk (SIGXFSZ ignored,
                   as a program started by nohup-like tools finds it)
  file-size-signal optional marker with file-size-limit: SIGXFSZ keeps its
                   default disposition, as a shell leaves it, so the write
                   beyond the limit ends the program by that signal (status
                   128 + its number, as a shell shows it)
  unprivileged     optional marker: the program runs as a user without the
                   rights of root (nobody) in a folder of its own (the input
                   files are its own too; the setup, run as root, may give
                   some back to root), so that folder and file modes bind
                   it; the case is skipped (exit 77, reason printed) where that
                   cannot be arranged

--update writes what the program did into the case (review it before committing).
"""
import argparse
import atexit
import html.entities
import html.parser
import json
import os
import resource
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import xml.etree.ElementTree

SKIP = 77
NOBODY = 65534
# A file the run left as it found it and larger than this is written by
# --update as "unchanged" in expected-special, not copied into expected/.
LARGE = 1 << 20
SPECIAL_KINDS = {"folder", "pipe", "device", "socket"}
# Files checked for their form alone, and the name that stands for standard output.
FORM_KINDS = {"present", "xml", "html"}
STANDARD_OUTPUT = "-"
# HTML elements that have no end tag.
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
PROGRAMS = {"ranvek", "ranvek-b", "ranvek-a", "ranvek-view"}


def read(path, default=b""):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default


def entry_of(path):
    """One entry of a folder as (kind, content): a file with its bytes, a
    symbolic link with its target (never followed), a folder, a pipe, a socket
    or a device by its kind alone (never opened: a pipe may block, a device
    never end)."""
    mode = os.lstat(path).st_mode
    if stat.S_ISLNK(mode):
        return ("link", os.readlink(path).encode())
    if stat.S_ISREG(mode):
        return ("file", read(path))
    if stat.S_ISDIR(mode):
        return ("folder", b"")
    if stat.S_ISFIFO(mode):
        return ("pipe", b"")
    if stat.S_ISSOCK(mode):
        return ("socket", b"")
    return ("device", b"")


def snapshot(folder):
    """Every entry below folder, by its path relative to the folder."""
    entries = {}
    for root, dirs, names in os.walk(folder):
        for name in dirs + names:
            path = os.path.join(root, name)
            entries[os.path.relpath(path, folder)] = entry_of(path)
    return entries


def describe(entry):
    kind, content = entry
    if kind == "file":
        return repr(content[:4000])
    if kind in FORM_KINDS:
        return f"a file ({kind})"
    if kind == "link":
        return f"a link to {content.decode(errors='replace')!r}"
    return f"a {kind}"


class HtmlForm(html.parser.HTMLParser):
    """The first fault of an HTML document's form, or None."""

    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.open, self.doctype, self.fault, self.script = [], False, None, None

    def note(self, fault):
        if self.fault is None:
            line, column = self.getpos()
            self.fault = f"line {line}, column {column + 1}: {fault}"

    def handle_decl(self, decl):
        self.doctype = self.doctype or decl.lower() == "doctype html"

    def handle_starttag(self, tag, attrs):
        if not self.doctype:
            self.note(f"<{tag}> before <!DOCTYPE html>")
        if tag in VOID:
            return
        self.open.append(tag)
        if tag == "script":
            self.script = (dict(attrs).get("type"), [])

    def handle_startendtag(self, tag, attrs):
        if tag not in VOID:
            self.note(f"<{tag}/> closes nothing in HTML")

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.note(f"</{tag}> where {'<' + self.open[-1] + '>' if self.open else 'nothing'} is open")
            return
        self.open.pop()
        if tag == "script":
            kind, parts = self.script
            self.script = None
            if kind == "application/json":
                try:
                    json.loads("".join(parts))
                except ValueError as error:
                    self.note(f"a script of JSON that is none: {error}")

    def handle_data(self, data):
        if self.script is not None:
            self.script[1].append(data)
        elif self.open and self.open[-1] == "style":
            pass
        elif "&" in data or "<" in data:
            self.note(f"a bare {'&' if '&' in data else '<'} in {data.strip()[:80]!r}")

    def handle_entityref(self, name):
        if self.script is None and name not in html.entities.name2codepoint:
            self.note(f"&{name} is no character reference")


def form_fault(kind, entry):
    """What keeps an entry from being a file of the form kind names, or None."""
    what, content = entry
    if what != "file":
        return f"a {what}, not a file"
    if kind == "xml":
        try:
            xml.etree.ElementTree.fromstring(content)
        except xml.etree.ElementTree.ParseError as error:
            return f"not well-formed XML: {error}"
    elif kind == "html":
        try:
            text = content.decode("utf-8")
        except UnicodeDecodeError as error:
            return f"not UTF-8: {error}"
        parser = HtmlForm()
        parser.feed(text)
        parser.close()
        if parser.fault is None and not parser.doctype:
            return "no <!DOCTYPE html>"
        if parser.fault is None and parser.open:
            return f"<{parser.open[-1]}> never closed"
        return parser.fault
    return None


def form_lines(case):
    """The names expected-special checks by their form alone, with the kind of each."""
    forms = {}
    for line in read(os.path.join(case, "expected-special")).decode().splitlines():
        kind, _, name = line.strip().partition(" ")
        if kind in FORM_KINDS:
            forms[name] = kind
    return forms


def expected_tree(case, before):
    """The working folder that the case expects: expected/ and expected-special."""
    expected_dir = os.path.join(case, "expected")
    entries = snapshot(expected_dir) if os.path.isdir(expected_dir) else {}
    lines = read(os.path.join(case, "expected-special")).decode().splitlines()
    for number, line in enumerate(lines, 1):
        if not line.strip():
            continue
        kind, _, name = line.strip().partition(" ")
        if kind == "unchanged":
            entries[name] = before.get(name, ("absent before the run", b""))
        elif kind in FORM_KINDS:
            if name == STANDARD_OUTPUT:
                continue
            entries[name] = (kind, None)
        elif kind in SPECIAL_KINDS:
            entries[name] = (kind, b"")
        else:
            raise SystemExit(f"expected-special, line {number}: unknown kind {kind!r}")
        parent = os.path.dirname(name)  # the folders it lies in belong to the tree
        while parent:
            entries.setdefault(parent, ("folder", b""))
            parent = os.path.dirname(parent)
    return entries


def write_expected(case, after, before):
    """--update: the folder after the run becomes the case's expectation."""
    expected_dir = os.path.join(case, "expected")
    shutil.rmtree(expected_dir, ignore_errors=True)
    os.makedirs(expected_dir)
    forms = form_lines(case)
    special = [f"{kind} {name}" for name, kind in forms.items()]
    for name, (kind, content) in sorted(after.items()):
        path = os.path.join(expected_dir, name)
        if name in forms:
            continue
        if kind == "folder":
            os.makedirs(path, exist_ok=True)
            if not any(other.startswith(name + os.sep) for other in after):
                special.append(f"folder {name}")  # git keeps no empty folder
        elif kind == "link":
            os.symlink(content.decode(), path)
        elif kind != "file":
            special.append(f"{kind} {name}")
        elif len(content) > LARGE and before.get(name) == (kind, content):
            special.append(f"unchanged {name}")
        else:
            with open(path, "wb") as f:
                f.write(content)
    special_path = os.path.join(case, "expected-special")
    if special:
        with open(special_path, "w") as f:
            f.write("".join(line + "\n" for line in special))
    elif os.path.exists(special_path):
        os.remove(special_path)
    for root, dirs, names in os.walk(expected_dir, topdown=False):
        if root != expected_dir and not os.listdir(root):
            os.rmdir(root)  # listed in expected-special
    if not os.listdir(expected_dir):
        os.rmdir(expected_dir)


def limit_file_size(size, signalled):
    """In the child: writes beyond size bytes fail (EFBIG), or end the program by SIGXFSZ when signalled."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL if signalled else signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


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
    group = os.path.basename(os.path.dirname(case))
    if group in PROGRAMS and group != program:
        print(f"the case runs {program} but lies in the folder of {group}")
        return 1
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
            # The folder and what it holds belong to the user that runs the program, as a
            # user's own folder does: a file's own mode, not root's folder, must then refuse.
            os.chmod(work, 0o755)
            for root, dirs, names in os.walk(work):
                for name in [root] + [os.path.join(root, entry) for entry in dirs + names]:
                    os.lchown(name, NOBODY, NOBODY)
        if os.path.exists(setup):
            subprocess.run(["sh", setup], cwd=work, check=True)
        before = snapshot(work)
        try:
            size_limit = read(os.path.join(case, "file-size-limit")).strip()
            signalled = os.path.exists(os.path.join(case, "file-size-signal"))
            # A wrapped program (wine) keeps the machine's locale: its own texts do not follow it.
            locale = read(os.path.join(case, "locale"), b"C").decode().strip()
            env = dict(os.environ) if args.wrapper else dict(os.environ, LC_ALL=locale)
            result = subprocess.run(command, cwd=work, input=read(os.path.join(case, "stdin")), env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                                    preexec_fn=limit_file_size(int(size_limit), signalled) if size_limit else None)
        except subprocess.TimeoutExpired:
            print(f"{program} did not end within 60 s")
            return 1
        after = snapshot(work)
        # Ended by a signal: the status a shell shows.
        status = 128 - result.returncode if result.returncode < 0 else result.returncode % 256

        forms = form_lines(case)
        if args.update:
            if STANDARD_OUTPUT not in forms:
                with open(os.path.join(case, "expected-stdout"), "wb") as f:
                    f.write(result.stdout.replace(b"\r\n", b"\n") if args.crlf_console else result.stdout)
            if os.path.exists(os.path.join(case, "expected-stderr")):
                with open(os.path.join(case, "expected-stderr"), "wb") as f:
                    f.write(result.stderr.replace(b"\r\n", b"\n") if args.crlf_console else result.stderr)
            with open(os.path.join(case, "expected-status"), "w") as f:
                f.write(f"{status}\n")
            write_expected(case, after, before)
            changed = sorted(name for name, entry in after.items() if before.get(name) != entry)
            gone = sorted(name for name in before if name not in after)
            print(f"updated {os.path.basename(case)}: status {status}, made or changed {changed}, gone {gone}")
            for name, kind in sorted(forms.items()):
                entry = ("file", result.stdout) if name == STANDARD_OUTPUT else after.get(name, ("nothing", b""))
                fault = form_fault(kind, entry)
                if fault:
                    print(f"{name} ({kind}): {fault}")
            return 0

        failures = []
        expected_stdout = read(os.path.join(case, "expected-stdout"))
        if args.crlf_console:
            expected_stdout = expected_stdout.replace(b"\n", b"\r\n")
        if STANDARD_OUTPUT in forms:
            fault = form_fault(forms[STANDARD_OUTPUT], ("file", result.stdout))
            if fault:
                failures.append(f"standard output ({forms[STANDARD_OUTPUT]}): {fault}")
        elif result.stdout != expected_stdout:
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
        expected = expected_tree(case, before)
        for name in sorted(expected.keys() | after.keys()):
            if name not in after:
                failures.append(f"{name} is missing after the run; expected {describe(expected[name])}")
            elif name not in expected:
                failures.append(f"unexpected {name} after the run: {describe(after[name])}")
            elif expected[name][0] in FORM_KINDS:
                fault = form_fault(expected[name][0], after[name])
                if fault:
                    failures.append(f"{name} ({expected[name][0]}): {fault}")
            elif after[name] != expected[name]:
                failures.append(f"{name} differs:\n  expected {describe(expected[name])}\n"
                                f"  actual   {describe(after[name])}")
        for failure in failures:
            print(failure)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
