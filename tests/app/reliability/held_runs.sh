#!/usr/bin/env bash
# Two or three runs that meet at a given step of their file operations, made
# to meet there on purpose: nobelune-cli-steps (nobelune-cli with a hook, see
# held_steps.cpp) holds one run at the step while another runs through or
# reaches a step of its own, then lets them go on. Each case waits for the
# runs to say where they are (marker files), never for a while.
#
# Cases:
#   load_while_created     a load finds no kiroku.dat; another run creates it
#                          before the first one goes on (a calculation, and a
#                          records view), or waits for it where loads read
#                          under the lock (Windows)
#   read_while_updated     a records view has kiroku.dat open while another run
#                          stores its time, for longer than a replacement on
#                          Windows would wait for a reader: the update goes
#                          through (on Windows, where an open file cannot be
#                          replaced, after the view has read)
#   write_while_loaded     a run has its new table on disk under its temporary
#                          name when a records view loads the table (and would
#                          remove what killed runs left)
#   update_while_updated   two runs store their times at the same moment
#   result_while_written   two runs write pi.dat at the same moment
#   lock_file_removed      a run has removed the lock file of kiroku.dat but
#                          still holds the lock on it while others take the
#                          lock under the name anew
#   interrupted            SIGINT or SIGTERM reaches a run held at each step of
#                          its files: held before its evaluation, it stops with
#                          status 1 and the files as they were; held once its
#                          files are begun, it writes them whole (pi.dat, its
#                          pi.log line, the time), says so and exits 0; a
#                          second signal ends it with the signal's status, its
#                          temporary and lock files and pai.dat gone and the
#                          files as they were
#
# Every run exits 0 and shows no failure line, kiroku.dat keeps every run's
# time, pi.dat is the whole output of one run, and nothing is left behind.
source "$(dirname "$0")/lib.sh"
begin_test "$@"

FAILURE_LINE='できませんでした。'
declare -A run_pid

# start_held NAME "STEP FILE [N]" ARGS...: nobelune-cli-steps ARGS in $dir,
# held at the step given, and with MARK_AT="STEP FILE [N]" set, marking that
# step as it passes it; its signals, output and exit status go to
# $SCRATCH/NAME.
start_held() {
  local name=$1 at=$2
  shift 2
  rm -rf "${SCRATCH:?}/$name"
  mkdir "$SCRATCH/$name"
  (
    status=0
    cd "$dir" && NOBELUNE_HOLD_AT=$at NOBELUNE_MARK_AT=${MARK_AT-} NOBELUNE_HOLD_SIGNALS=$SCRATCH/$name \
      "$CLI" "$@" </dev/null \
      >"$SCRATCH/$name/out" 2>"$SCRATCH/$name/err" || status=$?
    echo "$status" >"$SCRATCH/$name/status.new"
    mv "$SCRATCH/$name/status.new" "$SCRATCH/$name/status"
  ) &
  run_pid[$name]=$!
}

# wait_reached NAME: until the run is held at its step; fails when it ends
# without getting there.
wait_reached() {
  local name=$1
  until [ -e "$SCRATCH/$name/reached" ]; do
    [ -e "$SCRATCH/$name/status" ] \
      && fail "$name ended without reaching its step: $(cat "$SCRATCH/$name/out" "$SCRATCH/$name/err")"
    sleep 0.01
  done
}

release() {
  touch "$SCRATCH/$1/release"
}

# finish NAME WHAT: waits for the run to end and checks that it told no
# failure: exit status 0, no failure line; leaves its output in $OUT.
finish() {
  local name=$1 what=$2
  wait "${run_pid[$name]}"
  STATUS=$(cat "$SCRATCH/$name/status")
  cp "$SCRATCH/$name/out" "$SCRATCH/out"
  cp "$SCRATCH/$name/err" "$SCRATCH/err"
  check_run "$what"
  expect_status 0 "$what"
  expect_output_lacks "$FAILURE_LINE" "$what"
}

# expect_calculated WHAT: $OUT is that of a whole calculation.
expect_calculated() {
  expect_finished "$1"
  expect_output_has "$WRITTEN_LINE" "$1"
}

# expect_slots DIR PATTERN...: the ten slots of kiroku.dat, each matching its
# pattern ("t" for any time, else the value itself).
expect_slots() {
  local file=$1/kiroku.dat slots i=0
  shift
  slots=$(ten_lines "$file")
  for value in $slots; do
    local want=${*:$((i + 1)):1}
    if [ "$want" = t ]; then
      [ "$value" -ge 0 ] || fail "kiroku.dat holds $slots: slot $i has no time"
    else
      [ "$value" = "$want" ] || fail "kiroku.dat holds $slots, expected $*"
    fi
    i=$((i + 1))
  done
}

expect_nothing_left() {
  [ "$(names "$dir")" = "kiroku.dat pi.dat pi.log" ] || fail "$1: left $(names "$dir")"
}

# The run stored its time over OLD_TABLE, and nothing of the runs is left.
expect_new_time_stored() {
  expect_records "$dir" "$1" --may-improve
  [ "$(ten_lines "$dir/kiroku.dat")" != "${OLD_TABLE[*]}" ] || fail "$1: the new time was not stored"
  expect_nothing_left "$1"
}

# The output of a records view showed OLD_TABLE.
expect_old_table_shown() {
  [ "$(grep -c . <<<"$OUT")" -eq 10 ] || fail "$1: not ten lines: $OUT"
  grep -qF '0時間 16分 39秒' <<<"$(head -n 1 <<<"$OUT")" || fail "$1: did not show the old table: $OUT"
}

case $CASE in
  load_while_created)
    for first in 10000 --records; do
      dir=$(new_dir)
      start_held first "read:missing kiroku.dat" "$first"
      wait_reached first
      # The second run creates kiroku.dat and goes on, or, where the first
      # reads under the lock of the records (Windows), waits for that lock:
      # it is let go then, held nowhere.
      MARK_AT="lock:busy kiroku.dat.lock" start_held second "nowhere nothing" 20000
      until [ -e "$SCRATCH/second/marked" ] || [ -e "$SCRATCH/second/status" ]; do
        sleep 0.01
      done
      release first
      finish second "the run that creates kiroku.dat"
      expect_calculated "the run that creates kiroku.dat"
      what="a run ($first) whose load found no kiroku.dat, which another then created"
      finish first "$what"
      if [ "$first" = --records ]; then
        [ "$(grep -c . <<<"$OUT")" -eq 10 ] || fail "$what: not ten lines: $OUT"
        expect_slots "$dir" -1 t -1 -1 -1 -1 -1 -1 -1 -1
      else
        expect_calculated "$what"
        expect_slots "$dir" t t -1 -1 -1 -1 -1 -1 -1 -1
      fi
      expect_nothing_left "$what"
    done
    ;;
  read_while_updated)
    dir=$(new_dir)
    seed_files "$dir"
    # The writer has loaded the old table and computed its time; the view
    # opens kiroku.dat meanwhile and is held there.
    MARK_AT="lock:busy kiroku.dat.lock 120" start_held writer "lock:taken pi.dat.lock" 10000
    wait_reached writer
    start_held view "read:opened kiroku.dat" --records
    wait_reached view
    release writer
    # The view keeps the file open until the writer has stored its time
    # (where the file can be replaced while open) or has waited for the lock
    # of the records 120 times, 10 ms apart: longer than a replacement waits
    # for a reader of another program.
    until [ -e "$SCRATCH/writer/marked" ] || [ -e "$SCRATCH/writer/status" ]; do
      sleep 0.01
    done
    if [ -e "$SCRATCH/writer/marked" ]; then
      echo "the writer waited for the lock of the records while the view read"
    else
      echo "the writer replaced kiroku.dat while the view had it open"
    fi
    release view
    what="a records view that had kiroku.dat open while another run stored its time"
    finish view "$what"
    expect_old_table_shown "$what"
    what="a run that stored its time while a records view had kiroku.dat open"
    finish writer "$what"
    expect_calculated "$what"
    expect_new_time_stored "$what"
    ;;
  write_while_loaded)
    dir=$(new_dir)
    seed_files "$dir"
    start_held writer "replace:written kiroku.dat" 10000
    wait_reached writer
    temporaries=$(cd "$dir" && ls kiroku.dat.*.tmp)
    [ -n "$temporaries" ] || fail "no temporary file while the writer is held"
    run_cli "$dir" --records
    what="a records view while another run's new table waits under its temporary name"
    expect_status 0 "$what"
    expect_output_lacks "$FAILURE_LINE" "$what"
    expect_old_table_shown "$what"
    [ "$(cd "$dir" && ls kiroku.dat.*.tmp)" = "$temporaries" ] || fail "$what: the writer's temporary file went"
    release writer
    what="a run whose new table waited while a records view loaded the old one"
    finish writer "$what"
    expect_calculated "$what"
    expect_new_time_stored "$what"
    ;;
  update_while_updated | result_while_written)
    dir=$(new_dir)
    file=kiroku.dat
    [ "$CASE" = result_while_written ] && file=pi.dat
    write_table "$dir/kiroku.dat" -1 -1 -1 -1 -1 -1 -1 -1 -1 -1
    # The second run's load meets the lock of kiroku.dat held once, without
    # waiting: its second meeting is the wait of its update.
    busy="lock:busy kiroku.dat.lock 2"
    [ "$file" = pi.dat ] && busy="lock:busy pi.dat.lock"
    start_held first "replace:written $file" 10000
    wait_reached first
    start_held second "$busy" 20000
    wait_reached second
    release first
    release second
    what="two runs that write $file at the same moment"
    finish first "$what (the first)"
    expect_calculated "$what (the first)"
    finish second "$what (the second)"
    expect_calculated "$what (the second)"
    expect_slots "$dir" t t -1 -1 -1 -1 -1 -1 -1 -1
    reference=$("$PI_PROGRAM" 20001 | tr -d '\n' | cut -c3-)
    [ "$(stat -c %s "$dir/pi.dat")" -eq 22248 ] && [ "$(tail -n +2 "$dir/pi.dat" | tr -cd '0-9')" = "$reference" ] \
      || fail "$what: pi.dat is not the whole output of the second run"
    expect_nothing_left "$what"
    ;;
  lock_file_removed)
    dir=$(new_dir)
    seed_files "$dir"
    # The first run's load takes the lock only to remove what killed runs
    # left, and is held after removing the lock file, the lock still its.
    start_held first "lock:removed kiroku.dat.lock" 10000
    wait_reached first
    # A third run takes the lock under the name anew and is held with it:
    # nobody else has it meanwhile.
    start_held third "lock:taken kiroku.dat.lock" 30000
    wait_reached third
    flock -n "$dir/kiroku.dat.lock" true && fail "the lock was had beside a run that holds it"
    release third
    finish third "a run that took the lock after another removed its file"
    expect_calculated "the third run"
    run_cli "$dir" 20000
    what="a run while another holds the lock of a removed lock file"
    expect_status 0 "$what"
    expect_output_lacks "$FAILURE_LINE" "$what"
    release first
    what="a run held after it removed the lock file"
    finish first "$what"
    expect_calculated "$what"
    expect_slots "$dir" t t t 33 44 55 66 77 88 99
    expect_nothing_left "$what"
    ;;
  interrupted)
    for at in "lock:taken kiroku.dat.lock" "lock:taken pi.dat.lock" "replace:written pi.dat" \
      "replace:written kiroku.dat" "lock:taken kiroku.dat.lock 2"; do
      for signal in INT TERM INT-TERM TERM-INT; do
        what="a run held at $at and sent SIG$signal"
        dir=$(new_dir)
        seed_files "$dir"
        cp "$dir/pi.dat" "$SCRATCH/earlier-pi.dat"
        log_before=$(complete_log "$dir/pi.log")
        rm -rf "${SCRATCH:?}/held"
        mkdir "$SCRATCH/held"
        # A job of a script starts with SIGINT ignored; a user's run does not.
        (cd "$dir" && NOBELUNE_HOLD_AT=$at NOBELUNE_HOLD_SIGNALS=$SCRATCH/held \
          exec env --default-signal=INT "$CLI" 10000 </dev/null >"$SCRATCH/held/out" 2>"$SCRATCH/held/err") &
        pid=$!
        until [ -e "$SCRATCH/held/reached" ]; do
          kill -0 "$pid" 2>/dev/null || fail "$what: ended before it got there: $(cat "$SCRATCH/held/err")"
          sleep 0.01
        done
        kill -"${signal%-*}" "$pid"
        # A second signal (another one: two of a kind may arrive as one) ends
        # the run at once, even while it is held.
        [ "$signal" = "${signal%-*}" ] || kill -"${signal#*-}" "$pid"
        touch "$SCRATCH/held/release"
        STATUS=0
        wait "$pid" 2>/dev/null || STATUS=$?
        if [ "$signal" != "${signal%-*}" ]; then
          # Both may be waiting when they are taken, in either order: the
          # status is that of the one taken second.
          [ "$STATUS" -eq 130 ] || [ "$STATUS" -eq 143 ] \
            || fail "$what: exit status $STATUS: $(cat "$SCRATCH/held/err")"
          expect_nothing_left "$what"
          expect_records "$dir" "$what"
          case $at in
            *kiroku.dat.lock | *pi.dat.lock | "replace:written pi.dat")
              cmp -s "$dir/pi.dat" "$SCRATCH/earlier-pi.dat" || fail "$what: pi.dat changed" ;;
            *) check_pi_dat "$dir/pi.dat" ;;
          esac
        elif [ "$at" = "lock:taken kiroku.dat.lock" ]; then
          [ "$STATUS" -eq 1 ] || fail "$what: exit status $STATUS: $(cat "$SCRATCH/held/err")"
          grep -qF '中断しました (interrupted)' "$SCRATCH/held/err" || fail "$what: $(cat "$SCRATCH/held/err")"
          expect_nothing_left "$what"
          expect_records "$dir" "$what"
          cmp -s "$dir/pi.dat" "$SCRATCH/earlier-pi.dat" || fail "$what: pi.dat changed"
          [ "$(complete_log "$dir/pi.log")" -eq "$log_before" ] || fail "$what: a line was logged"
        else
          [ "$STATUS" -eq 0 ] || fail "$what: exit status $STATUS: $(cat "$SCRATCH/held/err")"
          grep -qF 'they were written whole first' "$SCRATCH/held/err" \
            || fail "$what: not said: $(cat "$SCRATCH/held/err")"
          check_pi_dat "$dir/pi.dat"
          [ "$(complete_log "$dir/pi.log")" -eq $((log_before + 1)) ] || fail "$what: the run was not logged"
          expect_new_time_stored "$what"
        fi
      done
    done
    ;;
  *) fail "unknown case '$CASE'" ;;
esac
echo "$CASE: every run told the truth, no record lost"
