#!/usr/bin/env python3
"""nobelune-cli at the long lengths, as a user runs it.

    long_length_test.py CASE PROGRAM PI_PROGRAM [WRAPPER ...]

CASE is one of:
  200k      "200k" in a fresh directory: pi.dat byte for byte the digits of
            PI_PROGRAM (Debian's pi) in the layout, the run's pi.log line, no
            kiroku.dat made, the line that says the length has no record
            slot; then "200000" beside a kiroku.dat, which stays as it was;
  1m        "1m" and "--path portable 1m": pi.dat byte for byte;
  progress  "20m" on a pseudo-terminal shows one line rewritten in place
            (series, share, elapsed, time left) and then the writing of
            pi.dat, and the line is gone before the stage lines and the
            line that pi.dat is written; through a pipe ("2m"), only the
            usual lines;
  sigint    SIGINT during "20m", once its progress line shows: status 1, a
            line that says it was interrupted, the directory as it was (the
            earlier pi.dat and kiroku.dat untouched, no pi.log, no temporary
            file); a run that went on to its end would have written them. The
            time from the signal to the end is printed, not checked: a timer
            in a test fails on a busy machine;
  wine      under Wine (WRAPPER): "200k" as in 200k, and the interrupt of
            "20m" on a pseudo-terminal once its progress line shows (SIGINT to
            the Wine process, which Wine passes on as Ctrl-C).
"""
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)


def pi_layout(pi_program, decimals):
    """pi.dat as the program writes it, made from Debian's pi digits."""
    text = subprocess.run([pi_program, str(decimals + 1)], capture_output=True,
                          check=True).stdout.decode().strip()
    digits = text[2:]
    assert len(digits) == decimals
    out = ["3.\r\n", "\r\n"]
    for paragraph in range(0, decimals, 1000):
        for line in range(paragraph, paragraph + 1000, 100):
            blocks = [digits[b:b + 10] for b in range(line, line + 100, 10)]
            out.append(" ".join(blocks) + "\r\n")
        out.append("\r\n")
    out.append("\r\n")
    return "".join(out).encode()


def run(command, directory, timeout=900):
    done = subprocess.run(command, cwd=directory, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_layout(directory, expected, what):
    got = read(os.path.join(directory, "pi.dat"))
    check(got == expected, "%s: pi.dat is not pi's digits in the layout (%d bytes, %d expected)"
          % (what, len(got), len(expected)))


def case_200k(program, pi_program, wrapper):
    expected = pi_layout(pi_program, 200000)
    with tempfile.TemporaryDirectory() as d:
        status, out, err = run(wrapper + [program, "200k"], d)
        check(status == 0, "200k: status %d, error %r" % (status, err))
        check_layout(d, expected, "200k")
        check(sorted(os.listdir(d)) == ["pi.dat", "pi.log"],
              "200k: files %r" % sorted(os.listdir(d)))
        log = read(os.path.join(d, "pi.log"))
        # "  200000桁を" in Shift-JIS, the line ended by CR LF.
        check(log.startswith(b"  200000\x8c\x85\x82\xf0") and log.endswith(b"\r\n")
              and log.count(b"\r\n") == 1, "200k: pi.log %r" % log)
        lines = out.splitlines()
        check("この桁数には記録の欄がないため、kiroku.datは変えていません。" in lines,
              "200k: no line about the record slot in %r" % lines)
        check(lines[-1:] == ["計算が終了しました。"], "200k: last line %r" % lines[-1:])
        # Beside records of the window's lengths, which stay as they were.
        records = b"12\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n7\r\n"
        with open(os.path.join(d, "kiroku.dat"), "wb") as f:
            f.write(records)
        status, out, err = run(wrapper + [program, "200000"], d)
        check(status == 0, "200000: status %d, error %r" % (status, err))
        check_layout(d, expected, "200000")
        check(read(os.path.join(d, "kiroku.dat")) == records, "200000: kiroku.dat changed")
        check(read(os.path.join(d, "pi.log")).count(b"\r\n") == 2, "200000: no second log line")


def case_1m(program, pi_program, wrapper):
    expected = pi_layout(pi_program, 1000000)
    for args in (["1m"], ["--path", "portable", "1m"]):
        with tempfile.TemporaryDirectory() as d:
            status, out, err = run(wrapper + [program] + args, d)
            check(status == 0, "%r: status %d, error %r" % (args, status, err))
            check_layout(d, expected, " ".join(args))


def spawn_on_terminal(command, directory):
    """The program on a pseudo-terminal: its process and the terminal's end."""
    master, slave = pty.openpty()
    process = subprocess.Popen(command, cwd=directory, stdin=subprocess.DEVNULL,
                               stdout=slave, stderr=slave, close_fds=True)
    os.close(slave)
    return process, master


def read_terminal(master, until=None, timeout=600):
    """What the terminal shows, up to the end or until `until` matches."""
    seen = b""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 1)
        if not ready:
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        if until is not None and re.search(until, seen):
            break
    return seen


# The series name the rows under way; the binary splitting its phase; then
# the writing of the files.
WRITING = "pi\\.dat を書いています"
PROGRESS = re.compile(
    ("\r(級数( 1/[0-9]+)+|級数 \\(series\\)|除算 \\(division\\)|桁 \\(digits\\)|"
     + WRITING + ")"
    "  [0-9]+%  経過 \\(elapsed\\) [0-9]+:[0-9]{2}:[0-9]{2}"
     "(  残り \\(left\\) 約 [0-9]+:[0-9]{2}:[0-9]{2})?\x1b\\[K").encode())


def case_progress(program, pi_program, wrapper):
    with tempfile.TemporaryDirectory() as d:
        # Long enough for the line on an idle machine too: 10m can end within
        # the two seconds before the line shows on 8 processors.
        process, master = spawn_on_terminal(wrapper + [program, "20m"], d)
        shown = read_terminal(master)
        process.wait()
        os.close(master)
        check(process.returncode == 0, "terminal: status %d" % process.returncode)
        lines = PROGRESS.findall(shown)
        check(len(lines) >= 5, "terminal: %d progress lines" % len(lines))
        check("残り (left)".encode() in shown, "terminal: no estimate of the time left")
        writing = [line for line in lines if line[0].startswith("pi.dat".encode())]
        check(len(writing) >= 2, "terminal: %d lines of the writing of pi.dat" % len(writing))
        # Each line fits an 80-column terminal (a wide character takes two).
        for line in re.findall("\r((?:級数|除算|桁|pi\\.dat を)[^\x1b]*)\x1b".encode(), shown):
            text = line.decode()
            columns = sum(2 if ord(c) > 0x2e7f else 1 for c in text)
            check(columns < 80, "terminal: a progress line of %d columns" % columns)
        # Each stage line starts on a cleared line: after the last return on
        # its line comes the erasure of the progress line.
        for stage in ("１８の除算を終了。", "５７の除算を終了。", "２３９の除算を終了。",
                      "計算結果をpi.datに出力しました。"):
            at = shown.find(stage.encode())
            before = shown[shown.rfind(b"\n", 0, at) + 1:at]
            check(at > 0 and (b"\r" not in before
                              or before.rsplit(b"\r", 1)[1].startswith(b"\x1b[K")),
                  "terminal: %s after a progress line" % stage)
    with tempfile.TemporaryDirectory() as d:
        status, out, err = run(wrapper + [program, "2m"], d)
        check(status == 0, "pipe: status %d" % status)
        check("\r" not in out and "\x1b" not in out and "%" not in out,
              "pipe: progress in the output %r" % out[:300])
        check(len(out.splitlines()) == 7, "pipe: lines %r" % out.splitlines())


def interrupt_on_terminal(process, master, wait):
    """SIGINT to a run spawned on a terminal: what it shows until it ends,
    killed if it still runs `wait` seconds later; the time it took is
    printed."""
    sent = time.monotonic()
    process.send_signal(signal.SIGINT)
    shown = read_terminal(master)
    try:
        process.wait(timeout=wait)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    os.close(master)
    print("ended %.2f s after SIGINT" % (time.monotonic() - sent))
    return shown


def case_sigint(program, pi_program, wrapper):
    with tempfile.TemporaryDirectory() as d:
        before = {"pi.dat": b"an earlier result\r\n",
                  "kiroku.dat": b"5\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n"}
        for name, content in before.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(content)
        process, master = spawn_on_terminal(wrapper + [program, "20m"], d)
        # The progress line shows once the run has taken two seconds: it is
        # computing then (20m: 5m ends within them on 8 processors).
        shown = read_terminal(master, until=PROGRESS, timeout=120)
        check(PROGRESS.search(shown) is not None, "no progress line before the interrupt")
        shown += interrupt_on_terminal(process, master, wait=30)
        check(process.returncode == 1, "status %r" % process.returncode)
        text = shown.decode("utf-8", "replace")
        check("中断しました (interrupted)" in text, "no line that says it was interrupted")
        check("計算を中断しました。ファイルは書いていません。" in text, "no display line")
        check(sorted(os.listdir(d)) == sorted(before), "files %r" % sorted(os.listdir(d)))
        for name, content in before.items():
            check(read(os.path.join(d, name)) == content, "%s changed" % name)


def case_wine(program, pi_program, wrapper):
    case_200k(program, pi_program, wrapper)
    with tempfile.TemporaryDirectory() as d:
        # Wine shows the console of a pseudo-terminal as a terminal: the
        # progress line, once the run has taken two seconds, says that it is
        # computing (the splitting's phases at the long lengths). 20m leaves
        # that run many seconds more to be interrupted in.
        process, master = spawn_on_terminal(wrapper + [program, "20m"], d)
        shown = read_terminal(master, until=PROGRESS, timeout=120)
        check(PROGRESS.search(shown) is not None, "wine: no progress line before the interrupt")
        shown += interrupt_on_terminal(process, master, wait=60)
        check(process.returncode == 1, "wine: status %r after the interrupt" % process.returncode)
        check("中断しました (interrupted)" in shown.decode("utf-8", "replace"),
              "wine: no line that says it was interrupted")
        check(sorted(os.listdir(d)) == [], "wine: files %r" % sorted(os.listdir(d)))


def main():
    case, program, pi_program = sys.argv[1:4]
    wrapper = sys.argv[4:]
    {"200k": case_200k, "1m": case_1m, "progress": case_progress, "sigint": case_sigint,
     "wine": case_wine}[case](program, pi_program, wrapper)
    if failures:
        print("%d failure(s)" % len(failures), file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
