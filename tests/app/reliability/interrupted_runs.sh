#!/usr/bin/env bash
# Runs of nobelune-cli killed with SIGKILL at random moments, a hundred times
# (or as many as the case says). After every kill kiroku.dat holds a complete
# ten-line table, the old one or the new one, pi.dat is a complete result and
# pi.log holds only complete lines; after the next normal run no intermediate,
# temporary or lock file is left.
#
# Cases: "single-N" kills N runs that run alone; "pairs-N" starts two runs at
# once N times and kills one of them: the other must finish as if alone,
# exit 0 with its digits in pi.dat and its better time in kiroku.dat, whatever
# the killed one left (its lock, its temporary files, its pai.dat).
#
# The kill moments are drawn from the measured duration of one run: half of
# them evenly from all of it, half from its second half, where the writes
# are. The counts of where the kills fell are printed at the end.
source "$(dirname "$0")/lib.sh"
begin_test "$@"

mode=${CASE%%-*}
kills=${CASE#*-}
[[ $mode =~ ^(single|pairs)$ ]] && [[ $kills =~ ^[1-9][0-9]*$ ]] || fail "unknown case '$CASE'"
dir=$(new_dir)

# What a killed run may leave until the next run: pai.dat, its temporary
# files and the lock files.
leftovers() {
  (cd "$dir" && LC_ALL=C ls -A | grep -vxE 'kiroku\.dat|pi\.dat|pi\.log' | tr '\n' ' ' | sed 's/ $//') || true
}
left_kind() {
  local name
  for name in $(leftovers); do
    case $name in
      pai.dat) left_raw=$((left_raw + 1)) ;;
      pi.dat.*.tmp) left_layout=$((left_layout + 1)) ;;
      kiroku.dat.*.tmp) left_records=$((left_records + 1)) ;;
      *.lock) left_locks=$((left_locks + 1)) ;;
      *) fail "$what: left $name" ;;
    esac
  done
}

now_us() {
  local ns
  ns=$(date +%s%N)
  echo $((ns / 1000))
}

# One plain run first: the earlier pi.dat and pi.log.
run_cli "$dir" 10000
expect_status 0 "the first run"

# The duration of a run as this script starts and waits for it.
total=0
for _ in 1 2 3 4 5; do
  start=$(now_us)
  (cd "$dir" && exec "$CLI" 10000 </dev/null >/dev/null 2>&1)
  total=$((total + $(now_us) - start))
done
duration=$((total / 5))
# What starting sleep itself takes, so that the kill comes at the moment drawn.
total=0
for _ in 1 2 3 4 5; do
  start=$(now_us)
  sleep 0
  total=$((total + $(now_us) - start))
done
sleep_cost=$((total / 5))
echo "one run takes ${duration} µs; killing $kills runs at moments drawn from 0 to ${duration} µs"

finished=0 series=0 result_write=0 between=0 records_write=0 after_records=0
left_raw=0 left_layout=0 left_records=0 left_locks=0

for k in $(seq "$kills"); do
  # Slot 0 is beaten by the run, the others tell this round's table apart.
  old=(999)
  for j in 1 2 3 4 5 6 7 8 9; do old+=($((k * 10 + j))); done
  write_table "$dir/kiroku.dat" "${old[@]}"
  layout_inode=$(stat -c %i "$dir/pi.dat")
  log_before=$(complete_log "$dir/pi.log")

  # Every other kill falls into the second half of the run, where the series
  # end and the files are written, so that the writes, short as they are, are
  # hit often.
  if [ $((k % 2)) -eq 1 ]; then
    delay=$(((RANDOM * 32768 + RANDOM) % duration))
  else
    delay=$((duration / 2 + (RANDOM * 32768 + RANDOM) % (duration - duration / 2)))
  fi
  pause=$((delay > sleep_cost ? delay - sleep_cost : 0))
  if [ "$mode" = pairs ]; then
    (cd "$dir" && exec "$CLI" 10000 </dev/null >"$SCRATCH/out" 2>"$SCRATCH/err") &
    survivor=$!
  fi
  (cd "$dir" && exec "$CLI" 10000 </dev/null >/dev/null 2>"$SCRATCH/killed-err") &
  pid=$!
  sleep "$(printf '%d.%06d' $((pause / 1000000)) $((pause % 1000000)))"
  kill -KILL "$pid" 2>/dev/null || true
  status=0
  # (the shell's own note of the killed job is not wanted)
  wait "$pid" 2>/dev/null || status=$?
  what="run $k, killed after $delay µs (status $status)"
  [ "$status" -eq 0 ] || [ "$status" -eq 137 ] || fail "$what: $(cat "$SCRATCH/killed-err")"
  expect_no_sanitizer_report "$SCRATCH/killed-err" "$what"
  if [ "$mode" = pairs ]; then
    STATUS=0
    wait "$survivor" || STATUS=$?
    check_run "the run beside $what"
    expect_status 0 "the run beside $what"
    expect_finished "the run beside $what"
    expect_output_has "$WRITTEN_LINE" "the run beside $what"
  fi

  # What the kill left.
  slots=$(ten_lines "$dir/kiroku.dat")
  first=${slots%% *}
  rest="${old[*]}"
  rest=${rest#* }
  [ "${slots#* }" = "$rest" ] || fail "$what: kiroku.dat holds $slots, neither the old nor the new table"
  [ "$first" -eq 999 ] || { [ "$first" -ge 0 ] && [ "$first" -lt 999 ]; } \
    || fail "$what: slot 0 holds $first"
  check_pi_dat "$dir/pi.dat"
  log_after=$(complete_log "$dir/pi.log")
  # The other run of a pair adds its own line and stores its time.
  runs=1
  [ "$mode" = pairs ] && runs=2 && { [ "$first" -ne 999 ] || fail "$what: the other run's time was lost"; }
  [ "$log_after" -ge $((log_before + runs - 1)) ] && [ "$log_after" -le $((log_before + runs)) ] \
    || fail "$what: pi.log went from $log_before to $log_after lines"
  left=$(leftovers)
  left_kind

  if [ "$status" -eq 0 ]; then
    [ "$first" -ne 999 ] && [ "$log_after" -eq $((log_before + runs)) ] && [ -z "$left" ] \
      || fail "$what: a finished run left records $slots, $log_after log lines, $(names "$dir")"
    finished=$((finished + 1))
  elif [ "$mode" = pairs ]; then
    # The other run's writes hide where the kill fell.
    :
  elif [[ " $left " == *" kiroku.dat."*".tmp "* ]]; then
    records_write=$((records_write + 1))
  elif [ "$first" -ne 999 ]; then
    after_records=$((after_records + 1))
  elif [[ " $left " == *" pai.dat "* ]] || [[ " $left " == *" pi.dat."*".tmp "* ]]; then
    result_write=$((result_write + 1))
  elif [ "$(stat -c %i "$dir/pi.dat")" != "$layout_inode" ] || [ "$log_after" -ne "$log_before" ]; then
    between=$((between + 1))
  else
    series=$((series + 1))
  fi

  # The next normal run, with records that it does not beat, so that it has
  # no reason of its own to write kiroku.dat: whatever the kill left must go.
  kept=(0 "${old[@]:1}")
  write_table "$dir/kiroku.dat" "${kept[@]}"
  cp "$dir/kiroku.dat" "$SCRATCH/kept"
  run_cli "$dir" 10000
  expect_status 0 "the run after $what"
  expect_output_has "$WRITTEN_LINE" "the run after $what"
  [ "$(names "$dir")" = "kiroku.dat pi.dat pi.log" ] \
    || fail "the run after $what left $(names "$dir")"
  cmp -s "$dir/kiroku.dat" "$SCRATCH/kept" || fail "the run after $what changed the records"
  check_pi_dat "$dir/pi.dat"
done

if [ "$mode" = single ]; then
  echo "$kills kills: finished before the kill $finished; killed in the start or the series $series," \
    "while writing pai.dat or pi.dat $result_write, between pi.dat and the records $between," \
    "while writing kiroku.dat $records_write, after the records $after_records"
else
  echo "$kills pairs, one run killed: finished before the kill $finished, killed $((kills - finished))"
fi
echo "left by the kills and removed by the next run: pai.dat $left_raw, temporary pi.dat $left_layout," \
  "temporary kiroku.dat $left_records, lock files $left_locks"
