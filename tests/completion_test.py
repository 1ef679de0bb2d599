#!/usr/bin/env python3
"""trep's bash completion, typed into a real interactive bash.

Starts `bash --norc --noprofile -i` on a pseudo-terminal (no bash-completion
package loaded), sources the completion file, and in a folder holding
"a b c.bin", "x'y.bin", "back\\slash.bin", "plain.bin" and a folder "sub"
(also its HOME, for ~/) types each row's keys. A key bound with `bind -x`
then prints readline's line buffer, so what the line became is read byte
for byte; rows that list candidates (two TABs) are read from the
terminal's output.

    tests/completion_test.py COMPLETION_FILE

One line per row ("ok" or "FAIL" with what differed); exit code 0 when
every row passed, 1 when any failed, 2 when it could not run.
"""
import os
import pty
import select
import shutil
import sys
import tempfile

GUARD_SECONDS = 20  # only a guard against a hang, never an expectation

# What is typed after "trep " | the line after it, exactly | names the
# listing must show (rows with a double TAB) | names it must not show.
ROWS = [
    ("split a\\ b\t", "trep split a\\ b\\ c.bin ", [], []),
    ('split "a b\t', 'trep split "a b c.bin" ', [], []),
    ("split 'a b\t", "trep split 'a b c.bin' ", [], []),
    ("split a\t", "trep split a\\ b\\ c.bin ", [], []),
    ("split x\t", "trep split x\\'y.bin ", [], []),
    ("split x\\'\t", "trep split x\\'y.bin ", [], []),
    ('split "x\'\t', 'trep split "x\'y.bin" ', [], []),
    ("split ba\t", "trep split back\\\\slash.bin ", [], []),
    ("split pl\t", "trep split plain.bin ", [], []),
    ("split ~/pl\t", "trep split ~/plain.bin ", [], []),
    ("split sub/ne\t", "trep split sub/new\\ one", [], []),
    ("split sub/new\\ one.\t", "trep split sub/new\\ one.bin ", [], []),
    ("split f -s cd\t\t", "trep split f -s cd", ["cd74", "cd80"], ["a b c.bin"]),
    ("split f -s fla\t", "trep split f -s flash", [], []),
    ("split f -s flash\t\t", "trep split f -s flash", ["flash64m", "flash1g"], []),
    ("split --co\t", "trep split --count ", [], []),
    ("spl\t", "trep split ", [], []),
    ("join s\t", "trep join sub/", [], []),
    ("join sub/\t", "trep join sub/new\\ one000", [], []),
    ("join sub/new\\ one000\t\t", "trep join sub/new\\ one000",
     ["new one0001.trp", "new one0002.trp"], ["new one.bin"]),
    ("join sub/new\\ one0001\t", "trep join sub/new\\ one0001.trp ", [], []),
    ("join -o \t\t", "trep join -o ", ["sub/", "-"], ["plain.bin"]),
]

MARK = "@@LINE@@"


class Shell:
    def __init__(self, folder):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "dumb",
                   "HOME": folder, "LC_ALL": "C.UTF-8", "INPUTRC": "/dev/null",
                   "PS1": "$ ", "PS2": "> "}
            os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
        self.seen = b""

    def send(self, text):
        os.write(self.fd, text.encode())

    def read_until(self, needle):
        """Everything read up to and including `needle` (bytes)."""
        while needle not in self.seen:
            ready, _, _ = select.select([self.fd], [], [], GUARD_SECONDS)
            if not ready:
                raise TimeoutError("no %r from bash; it wrote: %r" % (needle, self.seen[-300:]))
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise EOFError("bash ended; it wrote: %r" % self.seen[-300:])
            self.seen += chunk
        head, _, rest = self.seen.partition(needle)
        self.seen = rest
        return head + needle

    def command(self, line, done):
        """Runs `line` and waits for the text `done` it prints."""
        self.send(line + "\n")
        self.read_until(done.encode())

    def close(self):
        try:
            self.send("exit\n")
        except OSError:
            pass
        os.close(self.fd)
        os.waitpid(self.pid, 0)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    completion = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="trep-completion.")
    try:
        for name in ["a b c.bin", "x'y.bin", "plain.bin", "back\\slash.bin", "sub/new one.bin",
                     "sub/new one0001.trp", "sub/new one0002.trp"]:
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            open(os.path.join(folder, name), "w").close()
        shell = Shell(folder)
        failures = 0
        try:
            # Ctrl-X prints the line buffer between marks; Ctrl-U then empties it.
            shell.command("bind -x '\"\\C-x\": printf \"%s<%%s>\\n\" \"$READLINE_LINE\"'; "
                          "echo bo''und" % MARK, "bound\r\n")
            shell.command("source '%s' && echo sour''ced" % completion.replace("'", "'\\''"),
                          "sourced\r\n")
            for typed, want, listed, unlisted in ROWS:
                shell.send("trep " + typed)
                shell.send("\x18")
                out = shell.read_until(b">\r\n").decode("utf-8", "replace")
                start = out.rfind(MARK + "<")
                line = out[start + len(MARK) + 1:-3] if start >= 0 else None
                listing = out[:start] if start >= 0 else out
                problems = []
                if line != want:
                    problems.append("the line became %r, expected %r" % (line, want))
                for name in listed:
                    if name not in listing:
                        problems.append("%r is not in the listing %r" % (name, listing))
                for name in unlisted:
                    if name in listing:
                        problems.append("%r is in the listing %r" % (name, listing))
                # Empty the line, and read up to its empty buffer printed:
                # the next row's output starts after it.
                shell.send("\x15\x18")
                shell.read_until((MARK + "<>\r\n").encode())
                print(("ok   " if not problems else "FAIL ") +
                      "completion of 'trep %s' -> %r" % (typed.replace("\t", "<Tab>"), want))
                for p in problems:
                    print("       - " + p)
                failures += bool(problems)
        finally:
            shell.close()
        return 1 if failures else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
