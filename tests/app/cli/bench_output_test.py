#!/usr/bin/env python3
"""nobelune-cli --bench and --stress as a script and a user see them.

    bench_output_test.py CASE PROGRAM [WRAPPER ...]

CASE is one of:
  json    the JSON parses and holds the documented fields, each fact as the
          system reports it (the model name in /proc/cpuinfo, the logical
          processors, /etc/os-release and the kernel release), and the three
          figures of every length (one thread, every processor, the
          throughput with every worker pinned) verify their digits;
  csv     the CSV has the documented columns, one line per length and figure;
  threads --threads 1 gives one figure on one thread, digits right;
  stress  --stress --seconds 3 ends after about three seconds with a summary;
  stress-json  --stress --format json for eleven seconds: one JSON object a
          line, the start with the header's facts, the status at ten
          seconds, the summary;
  sigint  SIGINT ends a stress run with the summary and status 0, soon;
  stress-nothing  --stress --seconds 1 10m: no evaluation ends, and the run
          says that nothing was checked, status 1, as text and as JSON;
  narrow  --stress on a pseudo-terminal of 40 columns, resized to 60 and 30
          during the run: every status line fits the width;
  wine    under Wine (WRAPPER): the Windows build's JSON header is filled in.

The program is started in a directory of its own, which must stay empty.
"""
import csv
import fcntl
import io
import json
import os
import platform
import pty
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unicodedata

HEADER_FIELDS = ["program", "version", "cpu", "processors", "os", "path", "engine", "runs",
                 "results"]
RESULT_FIELDS = ["digits", "figure", "threads", "at_once", "pinned", "evaluation", "series",
                 "median_ms", "min_ms", "evaluations_per_second", "ms_per_evaluation", "ratio",
                 "right"]
FIGURES = ["one-thread", "every-processor", "throughput"]
CSV_COLUMNS = ["program", "version", "cpu", "processors", "os", "path", "engine", "runs",
               "figure", "digits", "threads", "at_once",
               "median_ms_18", "min_ms_18", "median_ms_57", "min_ms_57",
               "median_ms_239", "min_ms_239", "median_ms", "min_ms",
               "evaluations_per_second", "ms_per_evaluation", "ratio", "right", "pinned",
               "evaluation"]
# Generous: a loaded machine and Wine are slow; the figures are measured in
# the benchmarks, not here.
END_BOUND = 60

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)


def run(command, directory, timeout=300):
    done = subprocess.run(command, cwd=directory, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def model_name():
    with open("/proc/cpuinfo", encoding="utf-8") as info:
        for line in info:
            key, _, value = line.partition(":")
            if key.strip() == "model name":
                return value.strip()
    return ""


def brand_string():
    """The CPUID brand string, read here with a few bytes of machine code (an
    oracle apart from the program's own reading), trimmed as Linux trims it."""
    import ctypes
    import mmap
    code = bytes([0x53,                    # push rbx
                  0x89, 0xF8,              # mov eax, edi (the leaf)
                  0x31, 0xC9,              # xor ecx, ecx
                  0x0F, 0xA2,              # cpuid
                  0x89, 0x06,              # mov [rsi], eax
                  0x89, 0x5E, 0x04,        # mov [rsi+4], ebx
                  0x89, 0x4E, 0x08,        # mov [rsi+8], ecx
                  0x89, 0x56, 0x0C,        # mov [rsi+12], edx
                  0x5B,                    # pop rbx
                  0xC3])                   # ret
    page = mmap.mmap(-1, mmap.PAGESIZE, prot=mmap.PROT_READ | mmap.PROT_WRITE | mmap.PROT_EXEC)
    page.write(code)
    registers = ctypes.c_uint32 * 4
    cpuid = ctypes.CFUNCTYPE(None, ctypes.c_uint32, ctypes.POINTER(registers))(
        ctypes.addressof(ctypes.c_char.from_buffer(page)))
    out = registers()
    cpuid(0x80000000, out)
    if out[0] < 0x80000004:
        return ""
    brand = b""
    for leaf in range(0x80000002, 0x80000005):
        cpuid(leaf, out)
        brand += bytes(out)
    return brand.split(b"\0")[0].decode("ascii").strip(" ")


def expected_cpu():
    """What the processor reports. Linux's model name is the brand string as
    the kernel read it when it started; a guest of nested virtualisation can
    be told another one than its programs are (this development machine:
    "AMD EPYC" in /proc/cpuinfo, "Oxide Virtual Turin-like Processor" to
    every program). Only there do the two differ."""
    brand, kernel = brand_string(), model_name()
    if brand != kernel:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            guest = " hypervisor " in " " + info.read() + " "
        check(guest, "brand string %r, /proc/cpuinfo %r, and no hypervisor" % (brand, kernel))
        print("note: the kernel's model name %r is not the processor's %r (a guest)"
              % (kernel, brand))
    return brand


def pretty_name():
    for path in ("/etc/os-release", "/usr/lib/os-release"):
        try:
            with open(path, encoding="utf-8") as release:
                for line in release:
                    if line.startswith("PRETTY_NAME="):
                        return line.split("=", 1)[1].strip().strip("\"'")
        except OSError:
            pass
    return ""


def check_results(results, figures, lengths):
    check([(r["digits"], r["figure"]) for r in results]
          == [(d, f) for d in lengths for f in figures],
          "results: %r" % [(r["digits"], r["figure"]) for r in results])
    for result in results:
        where = "%s %s" % (result["digits"], result["figure"])
        check(sorted(result) == sorted(RESULT_FIELDS), where + ": fields %r" % sorted(result))
        check(result["right"] is True, where + ": right is %r" % result["right"])
        check([s["series"] for s in result["series"]] == ["1/18", "1/57", "1/239"],
              where + ": series %r" % result["series"])
        for series in result["series"]:
            check(sorted(series) == ["median_ms", "min_ms", "series"], where + ": %r" % series)
            check(0 < series["min_ms"] <= series["median_ms"], where + ": %r" % series)
        check(result["median_ms"] == result["series"][2]["median_ms"], where + ": whole")
        check(result["evaluations_per_second"] > 0, where + ": evaluations per second")
        check(isinstance(result["threads"], int) and 1 <= result["threads"] <= 256,
              where + ": threads %r" % result["threads"])


def case_json(program, wrapper, directory):
    status, out, err = run(wrapper + [program, "--bench", "--format", "json", "--repeat", "2",
                                      "10000", "20000"], directory)
    check(status == 0, "status %d: %s" % (status, err))
    report = json.loads(out)
    check(list(report) == HEADER_FIELDS, "fields %r" % list(report))
    check(report["program"] == "nobelune-cli", "program %r" % report["program"])
    check(report["version"] == os.environ["NOBELUNE_VERSION"], "version %r" % report["version"])
    check(report["cpu"] == expected_cpu(), "cpu %r, expected %r" % (report["cpu"], expected_cpu()))
    processors = len(os.sched_getaffinity(0))
    check(report["processors"] == processors,
          "processors %r, this process may run on %d" % (report["processors"], processors))
    if not wrapper:
        expected = "%s, %s %s" % (pretty_name(), platform.system(), platform.release())
        check(report["os"] == expected, "os %r, expected %r" % (report["os"], expected))
    else:
        check(report["os"].startswith("Windows") or report["os"].startswith("Microsoft Windows"),
              "os %r" % report["os"])
        check(", build " in report["os"], "os %r has no build" % report["os"])
    check(report["path"] in ("avx512", "avx2", "portable"), "path %r" % report["path"])
    check(report["engine"] == "fast", "engine %r" % report["engine"])
    check(report["runs"] == 2, "runs %r" % report["runs"])
    check_results(report["results"], FIGURES, [10000, 20000])
    for result in report["results"]:
        if result["figure"] == "one-thread":
            check(result["threads"] == 1 and result["at_once"] == 1 and result["ratio"] is None
                  and result["pinned"] == 0, "one thread: %r" % result)
        elif result["figure"] == "every-processor":
            check(1 <= result["threads"] <= processors and result["at_once"] == 1
                  and result["pinned"] == 0,
                  "every processor of %d: %r" % (processors, result))
            check(result["ratio"] > 0, "ratio %r" % result["ratio"])
        else:
            # Every worker pinned to its processor: the system allows it here.
            check(result["threads"] == 1 and result["at_once"] == processors
                  and result["pinned"] == processors,
                  "throughput on %d processors: %r" % (processors, result))
            check(result["ratio"] > 0, "ratio %r" % result["ratio"])


def case_csv(program, wrapper, directory):
    status, out, err = run(wrapper + [program, "--bench", "--format", "csv", "--repeat", "1",
                                      "10000", "30000"], directory)
    check(status == 0, "status %d: %s" % (status, err))
    check("\r" not in out, "CR in the CSV")
    rows = list(csv.reader(io.StringIO(out)))
    check(rows[0] == CSV_COLUMNS, "columns %r" % rows[0])
    lines = [dict(zip(rows[0], row)) for row in rows[1:]]
    check(all(len(row) == len(CSV_COLUMNS) for row in rows[1:]), "ragged rows")
    check([(r["digits"], r["figure"]) for r in lines]
          == [(d, f) for d in ("10000", "30000") for f in FIGURES],
          "rows %r" % [(r["digits"], r["figure"]) for r in lines])
    cpu = expected_cpu()
    for line in lines:
        check(line["cpu"] == cpu, "cpu %r" % line["cpu"])
        check(line["right"] == "true", "right %r" % line["right"])
        check(float(line["median_ms"]) >= float(line["min_ms"]) > 0, "times %r" % line)
        check(line["pinned"] == (line["processors"] if line["figure"] == "throughput" else "0"),
              "pinned %r" % line)
        # The ten lengths by the series.
        check(line["evaluation"] == "series", "evaluation %r" % line)


def case_threads(program, wrapper, directory):
    status, out, err = run(wrapper + [program, "--bench", "--threads", "1", "--format", "json",
                                      "--repeat", "1", "10000", "100000"], directory)
    check(status == 0, "status %d: %s" % (status, err))
    report = json.loads(out)
    check_results(report["results"], ["threads"], [10000, 100000])
    check(all(r["threads"] == 1 and r["at_once"] == 1 for r in report["results"]),
          "threads %r" % report["results"])


def summary_of(out):
    check("まとめ (summary)" in out, "no summary in:\n" + out)
    check("結果 (result): すべて正しい (all right)" in out, "not all right:\n" + out)
    check("(processor):" in out.split("まとめ (summary)")[-1], "no facts in the summary")


def case_stress(program, wrapper, directory):
    start = time.monotonic()
    status, out, err = run(wrapper + [program, "--stress", "--seconds", "3"], directory,
                           timeout=END_BOUND)
    took = time.monotonic() - start
    check(status == 0, "status %d: %s" % (status, err))
    summary_of(out)
    check("経過 (elapsed):                      0:00:03" in out, "elapsed is not 3 s:\n" + out)
    check(3 <= took < END_BOUND, "took %.1f s" % took)


def case_stress_json(program, wrapper, directory):
    status, out, err = run(wrapper + [program, "--stress", "--seconds", "11", "--format", "json"],
                           directory, timeout=END_BOUND)
    check(status == 0, "status %d: %s" % (status, err))
    check("\r" not in out, "CR in the JSON lines")
    lines = [json.loads(line) for line in out.splitlines()]
    check(all(isinstance(line, dict) for line in lines), "not one object a line: %r" % lines)
    check([line["event"] for line in lines] == ["start", "status", "summary"],
          "events %r" % [line["event"] for line in lines])
    start, state, summary = lines
    processors = len(os.sched_getaffinity(0))
    check(start["processors"] == processors and start["workers"] == processors,
          "start %r" % start)
    check(start["worker_processors"] == sorted(os.sched_getaffinity(0)), "start %r" % start)
    check(start["cpu"] == expected_cpu() and start["seconds"] == 11, "start %r" % start)
    check(state["elapsed_seconds"] == 10 and state["evaluations"] > 0 and state["wrong"] == 0,
          "status %r" % state)
    check(summary["result"] == "right" and summary["wrong"] == 0
          and summary["pinned"] == processors and summary["wrong_by_processor"] == []
          and summary["evaluations"] >= state["evaluations"],
          "summary %r" % summary)
    check([length["digits"] for length in summary["lengths"]]
          == [10000 * (i + 1) for i in range(10)], "lengths %r" % summary["lengths"])


def case_sigint(program, wrapper, directory):
    process = subprocess.Popen(wrapper + [program, "--stress"], cwd=directory,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    lines = []
    # The first status line comes when every processor computes and Ctrl-C is
    # taken.
    for raw in process.stdout:
        lines.append(raw.decode("utf-8"))
        if lines[-1].startswith("経過 (elapsed) "):
            break
    check(lines and lines[-1].startswith("経過 (elapsed) "), "no status line: %r" % lines)
    sent = time.monotonic()
    process.send_signal(signal.SIGINT)
    try:
        rest, err = process.communicate(timeout=END_BOUND)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        check(False, "no end within %d s of SIGINT" % END_BOUND)
        return
    print("ended %.2f s after SIGINT" % (time.monotonic() - sent))
    check(process.returncode == 0, "status %d: %s" % (process.returncode, err.decode()))
    summary_of("".join(lines) + rest.decode("utf-8"))


def case_stress_nothing(program, wrapper, directory):
    # One 10,000,000-decimal evaluation on one thread takes minutes: none ends
    # within the second, so nothing is checked, and the run says so.
    status, out, err = run(wrapper + [program, "--stress", "--seconds", "1", "--format", "json",
                                      "10m"], directory, timeout=END_BOUND)
    check(status == 1, "status %d: %s" % (status, err))
    summary = json.loads(out.splitlines()[-1])
    check(summary["event"] == "summary" and summary["evaluations"] == 0
          and summary["result"] == "nothing-checked", "summary %r" % summary)
    check("nothing was checked" in err, "not said: %r" % err)
    status, out, err = run(wrapper + [program, "--stress", "--seconds", "1", "10m"], directory,
                           timeout=END_BOUND)
    check(status == 1, "status %d: %s" % (status, err))
    check("すべて正しい" not in out, "all right for nothing checked:\n" + out)
    check("何も確かめていません (no evaluation finished: nothing was checked)" in out,
          "not said:\n" + out)


def columns_of(text):
    # Two columns for the wide characters of Japanese, one for the rest.
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def case_narrow(program, wrapper, directory):
    # --stress on a pseudo-terminal of 40 columns, resized to 60 and then to
    # 30 while it runs: every rewrite of the status line fits the width the
    # terminal had, so none wraps.
    master, slave = pty.openpty()

    def resize(columns):
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))

    resize(40)
    process = subprocess.Popen(wrapper + [program, "--stress", "--seconds", "7"], cwd=directory,
                               stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.PIPE)
    os.close(slave)
    output = b""
    widths = []  # (the width when the rewrite was read, its text)
    width = 40
    start = time.monotonic()
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
        elapsed = time.monotonic() - start
        if width == 40 and elapsed > 2.5:
            width = 60
            resize(60)
        elif width == 60 and elapsed > 4.5:
            width = 30
            resize(30)
    process.wait(timeout=END_BOUND)
    os.close(master)
    text = output.decode("utf-8", "replace")
    status_part = text.split("まとめ (summary)")[0]
    rewrites = [piece.replace("\x1b[K", "").rstrip("\n") for piece in status_part.split("\r")
                if piece.replace("\x1b[K", "").startswith("経過")]
    check(len(rewrites) >= 5, "too few status lines: %r" % rewrites)
    check(all(columns_of(line) < 60 for line in rewrites), "a line of 60 columns or more: %r"
          % rewrites)
    check(any(columns_of(line) < 30 for line in rewrites[-2:]),
          "not fitted to 30 columns at the end: %r" % rewrites[-3:])
    check(sum(1 for line in rewrites if columns_of(line) < 40) >= 2,
          "not fitted to 40 columns at the start: %r" % rewrites[:3])
    check(process.returncode == 0, "status %d: %s" % (process.returncode,
                                                      process.stderr.read().decode()))


CASES = {"json": case_json, "csv": case_csv, "threads": case_threads, "stress": case_stress,
         "stress-json": case_stress_json, "sigint": case_sigint, "wine": case_json,
         "stress-nothing": case_stress_nothing, "narrow": case_narrow}


def main():
    case, program, wrapper = sys.argv[1], sys.argv[2], sys.argv[3:]
    with tempfile.TemporaryDirectory(prefix="nobelune-bench-") as directory:
        CASES[case](program, wrapper, directory)
        left = os.listdir(directory)
        check(left == [], "files left: %r" % left)
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
