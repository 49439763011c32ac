#!/usr/bin/env bash
# Ctrl+C on a terminal during orvenda --measure: the real program runs in a
# pseudo-terminal, and once its progress bar moves the terminal's Ctrl+C
# character is typed. The bar's line ends without a "^C" glued to it, one
# line says the measurement was interrupted, the process ends by SIGINT
# within two seconds with no report, and the terminal has its settings
# back (control characters echoed again).
#   tests/e2e/measure_interrupt_test.sh ORVENDA
# Needs a sound device that records (the virtual sound card); no display.
set -euo pipefail
export LC_ALL=C.UTF-8
orvenda=$(realpath "$1")
out="$PWD/e2e-artifacts/measure_interrupt"
rm -rf "$out"
mkdir -p "$out/reports"
python3 - "$orvenda" "$out" <<'EOF'
import os, pty, select, signal, sys, termios, time

orvenda, out = sys.argv[1], sys.argv[2]
def fail(why):
    print(f"measure_interrupt_test: {why}")
    sys.exit(1)

pid, fd = pty.fork()
if pid == 0:
    os.execv(orvenda, [orvenda, "--measure", "--maker", "A", "--model", "B",
                       "--model-number", "C", "--output-dir", out + "/reports"])

def read(until, limit):
    data = b""
    end = time.monotonic() + limit
    while time.monotonic() < end and not until(data):
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
    return data

seen = read(lambda d: b"/1001" in d and b"#" in d, 30)
if b"#" not in seen:
    os.kill(pid, signal.SIGKILL)
    fail(f"the bar did not move: {seen!r}")
quiet_while_running = not termios.tcgetattr(fd)[3] & termios.ECHOCTL
os.write(fd, bytes([termios.tcgetattr(fd)[6][termios.VINTR][0]]))
typed = time.monotonic()
rest = read(lambda d: False, 3)
status = None
while time.monotonic() < typed + 5:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        break
    time.sleep(0.05)
else:
    os.kill(pid, signal.SIGKILL)
    fail("the program did not end within 5 s of Ctrl+C")
ended = time.monotonic() - typed
echoed_after = bool(termios.tcgetattr(fd)[3] & termios.ECHOCTL)
raw = (seen + rest).decode("utf-8", "replace").replace("\r\n", "\n")  # the terminal's own CR
# What a terminal draws: a control character other than a line's end (the
# terminal's echo of Ctrl+C without ECHOCTL is the bare ETX) shows nothing.
text = "".join(c for c in raw if c in "\n\r" or ord(c) >= 0x20)
open(out + "/terminal.txt", "w").write(raw)
print(text.rsplit("\r", 1)[-1])
if "^C" in text:
    fail("a ^C stands on the terminal")
tail = text.rsplit("\r", 1)[-1]
if not tail.split("\n")[0].endswith("/1001"):
    fail(f"the bar's line was not ended cleanly: {tail!r}")
if "orvenda: interrupted." not in tail:
    fail("nothing said that the measurement was interrupted")
if not (os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT):
    fail(f"the program did not end by SIGINT (status {status})")
if ended > 2:
    fail(f"the program took {ended:.1f} s to end")
if os.listdir(out + "/reports"):
    fail(f"an interrupted run left {os.listdir(out + '/reports')}")
if not quiet_while_running:
    fail("control characters were echoed while the bar ran")
if not echoed_after:
    fail("the terminal did not get its settings back")
print(f"measure_interrupt_test: passed (ended {ended:.2f} s after Ctrl+C)")
EOF
