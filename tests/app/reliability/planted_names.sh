#!/usr/bin/env bash
# nobelune-cli in a folder where something that is no regular file stands
# under the name of one of its files: a FIFO (whose open would wait for
# someone at its other end) or a link. The run never waits for it and never
# writes through it: the file that cannot be used is named in the output,
# the exit status is 1, the rest of the run is done, and what was planted is
# left as it was.
#
# Cases:
#   fifo_records        a FIFO as kiroku.dat, for a calculation and a records view
#   fifo_records_lock   a FIFO as kiroku.dat.lock
#   fifo_result_lock    a FIFO as pi.dat.lock: pi.dat stays as it was
#   fifo_log            a FIFO as pi.log
#   fifo_result         a FIFO as pi.dat, and then as pai.dat: the run is
#                       logged and its time stored, pi.dat not written
#   fifo_copy           a FIFO as kiroku.dat.bak beside a damaged kiroku.dat:
#                       the copy goes to kiroku.dat.2.bak, the FIFO stays
#   linked_log          pi.log a link to a file elsewhere, a dangling one, and
#                       a second hard link of a file elsewhere
source "$(dirname "$0")/lib.sh"
begin_test "$@"

RESULT_NOT_WRITTEN='計算結果をpi.datに出力できませんでした。'
LOG_NOT_WRITTEN='計算の記録をpi.logに書き込めませんでした。'
RECORDS_NOT_WRITTEN='記録をkiroku.datに保存できませんでした。'
RECORDS_NOT_READ='記録をkiroku.datから読めませんでした。'

dir=$(new_dir)
seed_files "$dir"
cp "$dir/pi.dat" "$SCRATCH/earlier-pi.dat"
log_before=$(complete_log "$dir/pi.log")
what="a 10,000-digit run ($CASE)"
expected_names="kiroku.dat pi.dat pi.log"

# plant_fifo NAME: a FIFO in place of NAME.
plant_fifo() {
  rm -f "$dir/$1"
  mkfifo "$dir/$1"
}

# expect_fifo NAME: the FIFO is still there.
expect_fifo() {
  [ -p "$dir/$1" ] || fail "$what: the FIFO $1 went"
}

# expect_refused LINE: the run finished, exit status 1, LINE in its output.
expect_refused() {
  expect_status 1 "$what"
  expect_finished "$what"
  expect_output_has "$1" "$what"
}

case $CASE in
  fifo_records)
    plant_fifo kiroku.dat
    run_cli "$dir" --time-limit 60 10000
    expect_refused "$RECORDS_NOT_WRITTEN"
    expect_output_has "$WRITTEN_LINE" "$what"
    check_pi_dat "$dir/pi.dat"
    [ "$(complete_log "$dir/pi.log")" -eq $((log_before + 1)) ] || fail "$what: the run was not logged"
    expect_fifo kiroku.dat
    run_cli "$dir" --time-limit 60 --records
    what="a records view ($CASE)"
    expect_status 1 "$what"
    [ "$(tail -n 1 <<<"$OUT")" = "$RECORDS_NOT_READ" ] || fail "$what: $OUT"
    expect_fifo kiroku.dat
    ;;
  fifo_records_lock)
    plant_fifo kiroku.dat.lock
    run_cli "$dir" --time-limit 60 10000
    expect_refused "$RECORDS_NOT_WRITTEN"
    check_pi_dat "$dir/pi.dat"
    expect_records "$dir" "$what"
    expect_fifo kiroku.dat.lock
    expected_names="kiroku.dat kiroku.dat.lock pi.dat pi.log"
    ;;
  fifo_result_lock)
    plant_fifo pi.dat.lock
    run_cli "$dir" --time-limit 60 10000
    expect_refused "$RESULT_NOT_WRITTEN"
    cmp -s "$dir/pi.dat" "$SCRATCH/earlier-pi.dat" || fail "$what: pi.dat changed"
    expect_fifo pi.dat.lock
    expected_names="kiroku.dat pi.dat pi.dat.lock pi.log"
    ;;
  fifo_log)
    plant_fifo pi.log
    run_cli "$dir" --time-limit 60 10000
    expect_refused "$LOG_NOT_WRITTEN"
    check_pi_dat "$dir/pi.dat"
    expect_records "$dir" "$what" --may-improve
    expect_fifo pi.log
    ;;
  fifo_result)
    for name in pi.dat pai.dat; do
      rm -f "$dir/pi.dat" "$dir/pai.dat"
      cp "$SCRATCH/earlier-pi.dat" "$dir/pi.dat"
      plant_fifo $name
      run_cli "$dir" --time-limit 60 10000
      what="a 10,000-digit run with a FIFO as $name"
      expect_refused "$RESULT_NOT_WRITTEN"
      expect_fifo $name
      [ $name = pi.dat ] || cmp -s "$dir/pi.dat" "$SCRATCH/earlier-pi.dat" \
        || fail "$what: pi.dat changed"
    done
    [ "$(complete_log "$dir/pi.log")" -eq $((log_before + 2)) ] || fail "$what: the runs were not logged"
    expected_names="kiroku.dat pai.dat pi.dat pi.log"
    ;;
  fifo_copy)
    printf '1\r\nx\r\n' >"$dir/kiroku.dat"
    plant_fifo kiroku.dat.bak
    run_cli "$dir" --time-limit 60 10000
    expect_status 0 "$what"
    expect_fifo kiroku.dat.bak
    [ "$(od -An -c "$dir/kiroku.dat.2.bak" | tr -d ' ')" = '1\r\nx\r\n' ] \
      || fail "$what: the copy is not the damaged file"
    expected_names="kiroku.dat kiroku.dat.2.bak kiroku.dat.bak pi.dat pi.log"
    ;;
  linked_log)
    echo 'not ours' >"$SCRATCH/elsewhere"
    for target in "$SCRATCH/elsewhere" "$SCRATCH/nowhere"; do
      rm -f "$dir/pi.log"
      ln -s "$target" "$dir/pi.log"
      run_cli "$dir" --time-limit 60 10000
      what="a 10,000-digit run with pi.log a link to $target"
      expect_refused "$LOG_NOT_WRITTEN"
      check_pi_dat "$dir/pi.dat"
      [ "$(readlink "$dir/pi.log")" = "$target" ] || fail "$what: the link changed"
      [ "$(cat "$SCRATCH/elsewhere")" = 'not ours' ] || fail "$what: the log went through the link"
      [ ! -e "$SCRATCH/nowhere" ] || fail "$what: the log was made where the link points"
    done
    rm -f "$dir/pi.log"
    ln "$SCRATCH/elsewhere" "$dir/pi.log"
    run_cli "$dir" --time-limit 60 10000
    what="a 10,000-digit run with pi.log a second name of a file elsewhere"
    expect_refused "$LOG_NOT_WRITTEN"
    [ "$(cat "$SCRATCH/elsewhere")" = 'not ours' ] || fail "$what: the log went through the link"
    ;;
  *) fail "unknown case '$CASE'" ;;
esac
[ "$(names "$dir")" = "$expected_names" ] || fail "$what: left $(names "$dir")"
echo "$CASE: nothing waited for, nothing written through, the failure told"
