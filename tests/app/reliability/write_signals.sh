#!/usr/bin/env bash
# nobelune-cli where a write raises a signal that would end the process: a
# reader of its output that goes away (SIGPIPE) and the file-size limit
# (SIGXFSZ, ulimit -f). Neither ends the run: the write fails as any write
# does, the run says so and exits with status 1, and nothing is half done:
# pi.dat is replaced only together with its pi.log line, and no temporary
# file, lock file or pai.dat is left.
#
# Cases:
#   broken_pipe    "nobelune-cli 10000 | head -c 1" with the reader gone from
#                  the start, four times: each run writes pi.dat, its log
#                  line and its time whole, and says that standard output
#                  could not be written
#   file_size      200k under a limit of 100 KB: pai.dat does not fit, the
#                  earlier pi.dat stays, the run is logged, nothing is left
#   file_size_zero 10000 under a limit of 0: not even a line fits, the folder
#                  stays byte for byte as it was
source "$(dirname "$0")/lib.sh"
begin_test "$@"

STDOUT_FAILED='標準出力に書き込めませんでした'

dir=$(new_dir)
seed_files "$dir"
cp "$dir/pi.dat" "$SCRATCH/earlier-pi.dat"
log_before=$(complete_log "$dir/pi.log")

# run_limited DIR KB ARGS...: nobelune-cli in DIR under a file-size limit of
# KB kilobytes, the signal left as it is (the shell that sets the limit writes
# nothing itself); both outputs go into a pipe, which the limit does not
# cover.
run_limited() {
  local at=$1 kb=$2
  shift 2
  STATUS=0
  (cd "$at" && ulimit -f "$kb" && exec env --default-signal=XFSZ "$CLI" "$@" </dev/null 2>&1 \
    | cat >"$SCRATCH/out"; exit "${PIPESTATUS[0]}") || STATUS=$?
  : >"$SCRATCH/err"
  check_run "nobelune-cli $* under ulimit -f $kb"
}

# snapshot DIR: the names, sizes, times and bytes of every file in DIR.
snapshot() {
  (cd "$1" && LC_ALL=C ls -lA --time-style=full-iso && find . -type f -exec md5sum {} + | sort)
}

case $CASE in
  broken_pipe)
    for round in 1 2 3 4; do
      what="a 10,000-digit run into a pipe whose reader has gone (round $round)"
      # The reading end closed before the run starts, so that every write
      # meets it gone (with "| head -c 1" the first lines may still fit into
      # the pipe before head ends); SIGPIPE as a shell leaves it.
      STATUS=0
      (cd "$dir" && exec python3 -c '
import os, subprocess, sys
read, write = os.pipe()
os.close(read)
sys.exit(subprocess.call(sys.argv[1:], stdout=write, restore_signals=True))
' "$CLI" 10000 </dev/null 2>"$SCRATCH/err") || STATUS=$?
      : >"$SCRATCH/out"
      check_run "$what"
      expect_status 1 "$what"
      grep -qF "$STDOUT_FAILED" "$SCRATCH/err" || fail "$what: not said: $(cat "$SCRATCH/err")"
      check_pi_dat "$dir/pi.dat"
      [ "$(complete_log "$dir/pi.log")" -eq $((log_before + round)) ] \
        || fail "$what: pi.log has $(complete_log "$dir/pi.log") lines, not $((log_before + round))"
      expect_records "$dir" "$what" --may-improve
      [ "$(names "$dir")" = "kiroku.dat pi.dat pi.log" ] || fail "$what: left $(names "$dir")"
    done
    ;;
  file_size)
    what="a 200,000-digit run under a file-size limit of 100 KB"
    run_limited "$dir" 100 200k
    expect_status 1 "$what"
    expect_output_lacks "$WRITTEN_LINE" "$what"
    cmp -s "$dir/pi.dat" "$SCRATCH/earlier-pi.dat" || fail "$what: the earlier pi.dat changed"
    [ "$(complete_log "$dir/pi.log")" -eq $((log_before + 1)) ] || fail "$what: the run was not logged"
    expect_records "$dir" "$what"
    [ "$(names "$dir")" = "kiroku.dat pi.dat pi.log" ] || fail "$what: left $(names "$dir")"
    ;;
  file_size_zero)
    what="a 10,000-digit run under a file-size limit of 0"
    empty=$(new_dir)
    before=$(snapshot "$dir")
    run_limited "$dir" 0 10000
    expect_status 1 "$what"
    [ "$(snapshot "$dir")" = "$before" ] || fail "$what: the folder changed: $(names "$dir")"
    run_limited "$empty" 0 10000
    expect_status 1 "$what"
    [ -z "$(names "$empty")" ] || fail "$what in an empty folder: left $(names "$empty")"
    ;;
  *) fail "unknown case '$CASE'" ;;
esac
echo "$CASE: no signal ended the run, nothing half written, nothing left"
