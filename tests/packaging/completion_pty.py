#!/usr/bin/python3
"""The bash completion of rq270ctl and rq270-sim as a user meets it: an interactive bash in a
pseudo-terminal with the completion sourced; each case types a command line, presses Tab,
types "X" where the cursor then is and Enter. Each program is a shell function that prints its
arguments, so the line as completed comes back; what Tab listed is read from the screen.

Usage: completion_pty.py COMPLETION_DIR
"""
import os
import pty
import re
import select
import signal
import struct
import sys
import tempfile
import termios
import fcntl

PROMPT = "READY> "

# (typed before Tab, the arguments after "X" and Enter, what Tab listed, sorted)
CASES = [
    # An IP:PORT is one word, whatever COMP_WORDBREAKS says.
    ("rq270ctl --lan 127.0.0.1:45002 in", "--lan 127.0.0.1:45002 info X", []),
    ("rq270ctl --lan 127.0.0.1:45002 config b", "--lan 127.0.0.1:45002 config backup X", []),
    ("rq270ctl --lan 127.0.0.1:45002 read ", "--lan 127.0.0.1:45002 read X",
     ["ain", "din", "status"]),
    ("rq270ctl --lan 127.0.0.1:45002 --address 7 --js", "--lan 127.0.0.1:45002 --address 7 --json X",
     []),
    ("rq270ctl serve --modbus-tcp 127.0.0.1:1502 --pol", "serve --modbus-tcp 127.0.0.1:1502 --poll X",
     []),
    # A key of config set, then its values after "=".
    ("rq270ctl --lan 127.0.0.1:45002 config set ain.2.u", "--lan 127.0.0.1:45002 config set ain.2.unit=X",
     []),
    ("rq270ctl config set ain.2.range=", "config set ain.2.range=X",
     ["0-20mA", "0.5V", "10V", "1V", "2V", "4-20mA", "5V"]),
    ("rq270ctl config set ain.2.range=4", "config set ain.2.range=4-20mA X", []),
    ("rq270ctl config set ain.0.unit=", "config set ain.0.unit=X", ["%", "V,mA"]),
    ("rq270ctl config set baud=11", "config set baud=115200 X", []),
    ("rq270ctl config set baud=19200 ain.0.r", "config set baud=19200 ain.0.range=X", []),
    ("rq270ctl config set dout.initial=", "config set dout.initial=X", []),
    # The single bytes of the configuration memory.
    ("rq270ctl config set me", "config set mem.X", []),
    ("rq270ctl config set mem.4", "config set mem.4X",
     sorted(["mem.4="] + ["mem.%d=" % a for a in range(40, 50)])),
    ("rq270ctl config set mem.63", "config set mem.63=X", []),
    ("rq270ctl config set ain.1.range=5V mem.6", "config set ain.1.range=5V mem.6X",
     sorted(["mem.6="] + ["mem.%d=" % a for a in range(60, 64)])),
    # rq270-sim.
    ("rq270-sim --baud-c", "--baud-code X", []),
    ("rq270-sim --baud-code ", "--baud-code X", [str(c) for c in range(9)]),
]

ANSI = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b[=>]|\x07")


class Shell:
    def __init__(self, completion_dir, work):
        inputrc = os.path.join(work, "inputrc")
        with open(inputrc, "w") as f:
            # One Tab lists an ambiguous word's completions, one a line, all of them.
            f.write("set show-all-if-ambiguous on\n"
                    "set completion-display-width 0\n"
                    "set completion-query-items 0\n"
                    "set page-completions off\n"
                    "set bell-style none\n"
                    "set enable-bracketed-paste off\n"
                    "set horizontal-scroll-mode off\n")
        env = {"PATH": "/usr/bin:/bin", "HOME": work, "TERM": "dumb", "INPUTRC": inputrc,
               "LC_ALL": "C.UTF-8"}
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(work)
            os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 400, 0, 0))
        self.buffer = ""
        self.send("PS1='%s'; PS2=''\n" % PROMPT)
        self.send("source '%s/rq270ctl' && source '%s/rq270-sim'\n" % (completion_dir, completion_dir))
        self.send("rq270ctl() { printf 'ARGS[%s]\\n' \"$*\"; }\n")
        self.send("rq270-sim() { printf 'ARGS[%s]\\n' \"$*\"; }\n")
        self.send("echo SET''UP\n")
        self.read_until("SETUP\r\n")
        self.read_until(PROMPT)

    def send(self, text):
        os.write(self.fd, text.encode())

    def read_until(self, marker, timeout=10.0):
        import time
        end = time.monotonic() + timeout
        while marker not in self.buffer:
            left = end - time.monotonic()
            if left <= 0:
                raise RuntimeError("no %r from bash; the screen: %r" % (marker, self.buffer[-2000:]))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:
                    data = b""
                if not data:
                    raise RuntimeError("bash ended; the screen: %r" % self.buffer[-2000:])
                self.buffer += data.decode("utf-8", "replace")
        at = self.buffer.index(marker) + len(marker)
        text, self.buffer = self.buffer[:at], self.buffer[at:]
        return text

    def complete(self, typed):
        """Types, presses Tab, types X and Enter: the arguments the program got and what was
        listed."""
        self.send(typed + "\tX\r")
        screen = self.read_until("]\r\n")
        self.read_until(PROMPT)
        lines = [ANSI.sub("", line) for line in screen.replace("\r\n", "\n").split("\n")]
        lines = [line.replace("\r", "") for line in lines]
        args = lines[-2]
        if not args.startswith("ARGS["):
            args = next(line for line in lines if line.startswith("ARGS["))
        args = args[len("ARGS["):-1]
        # The screen begins with the typed line's echo (its prompt was read before); a listing
        # stands between it and the line's redraw under the listing.
        body = [line for line in lines if not line.startswith("ARGS[")]
        redraws = [i for i, line in enumerate(body) if i > 0 and line.startswith(PROMPT)]
        listed = []
        if redraws:
            listed = sorted(line.strip() for line in body[1:redraws[-1]] if line.strip())
        return args, listed

    def close(self):
        self.send("exit\n")
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass


def main():
    completion_dir = os.path.abspath(sys.argv[1])
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        shell = Shell(completion_dir, work)
        try:
            for typed, expected_args, expected_listed in CASES:
                args, listed = shell.complete(typed)
                if args != expected_args or listed != sorted(expected_listed):
                    print("FAIL: %r<Tab> gave the line %r and listed %s; expected %r and %s"
                          % (typed, args, listed, expected_args, sorted(expected_listed)))
                    failures += 1
        finally:
            shell.close()
    if failures:
        return 1
    print("completion in an interactive bash: %d cases as expected" % len(CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
