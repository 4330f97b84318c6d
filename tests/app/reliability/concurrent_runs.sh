#!/usr/bin/env bash
# Several nobelune-cli started at the same moment in one folder, round after
# round, with different lengths and the records view among them. After every
# round:
#   - every calculation exits 0, shows its three stage lines, says that pi.dat
#     was written and shows no failure line; every records view exits 0;
#   - pi.dat is the complete output of one of the round's calculations;
#   - pi.log has gained exactly one whole line per calculation, for its length;
#   - kiroku.dat holds, for every length, the best of what it held before and
#     of the times the round's calculations showed; a records view showed, for
#     each length, one of those;
#   - no intermediate, temporary or lock file is left.
#
# Cases: "N-R", N runs at once for R rounds; "N-R-busy", the same while
# every processor is kept busy by other processes, so that the runs are
# stopped and resumed at any step of theirs; "frozen_records" and
# "frozen_result", where a process that holds the lock of kiroku.dat or of
# pi.dat never lets go: the run gives up after its wait, says so and exits 1,
# and the files it could not write stay as they were.
source "$(dirname "$0")/lib.sh"
begin_test "$@"

# keep_processors_busy: one busy loop per processor until the test ends,
# each bounded by the test's own time limit should the test be killed.
load_pids=()
keep_processors_busy() {
  local i
  for i in $(seq "$(nproc)"); do
    timeout 330 bash -c 'while :; do :; done' &
    load_pids+=($!)
  done
  trap 'stop_load; cleanup_scratch' EXIT
  echo "${#load_pids[@]} busy processes beside the runs"
}
stop_load() {
  [ ${#load_pids[@]} -gt 0 ] || return 0
  kill "${load_pids[@]}" 2>/dev/null || true
  wait "${load_pids[@]}" 2>/dev/null || true
  load_pids=()
}

dir=$(new_dir)
gate=$SCRATCH/gate
mkfifo "$gate"
NOT_COMPUTED='まだ未計算です。'
FAILURE_LINE='できませんでした。'
declare -A reference

# check_pi_dat_of FILE DIGITS: a complete pi.dat of DIGITS decimals.
check_pi_dat_of() {
  local file=$1 digits=$2 size decimals
  size=$(stat -c %s "$file")
  [ "$size" -eq $((digits * 1112 / 1000 + 8)) ] || return 1
  if [ -z "${reference[$digits]:-}" ]; then
    reference[$digits]=$("$PI_PROGRAM" $((digits + 1)) | tr -d '\n' | cut -c3-)
  fi
  decimals=$(tail -n +2 "$file" | tr -cd '0-9')
  [ "$decimals" = "${reference[$digits]}" ]
}

# seconds_of "H時間 MM分 SS秒": the elapsed seconds.
seconds_of() {
  local h m s
  read -r h m s < <(sed -E 's/^ *([0-9]+)時間 ([0-9]+)分 ([0-9]+)秒.*/\1 \2 \3/' <<<"$1")
  echo $((10#$h * 3600 + 10#$m * 60 + 10#$s))
}

# better A B: the better of two slot values (-1 is none).
better() {
  if [ "$1" -lt 0 ]; then echo "$2"
  elif [ "$2" -lt 0 ] || [ "$1" -le "$2" ]; then echo "$1"
  else echo "$2"; fi
}

# start_at_once ARGS...: one run per argument ("--records" or a length), all
# waiting at the gate, then let go together. Run i leaves its exit status in
# $SCRATCH/status.i, its output in out.i and err.i.
start_at_once() {
  local i=0 pids=()
  # Held open for reading and writing, the gate opens at once for every run
  # and gives each one byte when they are all started.
  exec 3<>"$gate"
  for arg in "$@"; do
    (
      exec 3>&-
      read -r -n 1 _ <"$gate"
      cd "$dir" && exec "$CLI" "$arg" </dev/null >"$SCRATCH/out.$i" 2>"$SCRATCH/err.$i"
    ) &
    pids+=($!)
    i=$((i + 1))
  done
  printf "%${#pids[@]}s" '' | tr ' ' x >&3
  i=0
  for pid in "${pids[@]}"; do
    local status=0
    wait "$pid" || status=$?
    echo "$status" >"$SCRATCH/status.$i"
    i=$((i + 1))
  done
  exec 3>&-
}

# round WHAT ARGS...: a round with the runs given; BEFORE holds the table
# before it (kiroku.dat, or all -1 when there is none).
round() {
  local what=$1
  shift
  local args=("$@") before=("${BEFORE[@]}") slots i
  local -A slot_times=()
  local log_before
  log_before=$(complete_log "$dir/pi.log")
  cp "$dir/pi.log" "$SCRATCH/log-before" 2>/dev/null || : >"$SCRATCH/log-before"

  start_at_once "${args[@]}"

  local expected=("${before[@]}") lengths=() shown=()
  for i in "${!args[@]}"; do
    STATUS=$(cat "$SCRATCH/status.$i")
    cp "$SCRATCH/out.$i" "$SCRATCH/out"
    cp "$SCRATCH/err.$i" "$SCRATCH/err"
    local run="$what, run $i (${args[$i]})"
    check_run "$run"
    expect_status 0 "$run"
    expect_output_lacks "$FAILURE_LINE" "$run"
    if [ "${args[$i]}" = --records ]; then
      [ "$(grep -c . <<<"$OUT")" -eq 10 ] || fail "$run: not ten lines: $OUT"
      shown+=("$i")
      continue
    fi
    expect_finished "$run"
    expect_output_has "$WRITTEN_LINE" "$run"
    local digits=${args[$i]} slot e
    slot=$((digits / 10000 - 1))
    e=$(seconds_of "$(grep -F '２３９の除算を終了。' <<<"$OUT")")
    expected[$slot]=$(better "${expected[$slot]}" "$e")
    slot_times[$slot]="${slot_times[$slot]:-} $e"
    lengths+=("$digits")
  done

  # pi.dat: the whole output of one of the calculations.
  local whole=no
  for digits in $(printf '%s\n' "${lengths[@]}" | sort -u); do
    if check_pi_dat_of "$dir/pi.dat" "$digits"; then whole=yes; fi
  done
  [ "$whole" = yes ] || fail "$what: pi.dat is not the output of one of the runs (${lengths[*]})"

  # pi.log: one whole line per calculation, for its length.
  local log_after
  log_after=$(complete_log "$dir/pi.log")
  [ "$log_after" -eq $((log_before + ${#lengths[@]})) ] \
    || fail "$what: pi.log went from $log_before to $log_after lines for ${#lengths[@]} runs"
  local logged wanted
  logged=$(tail -n +$((log_before + 1)) "$dir/pi.log" | tr -d "\r" | iconv -f CP932 -t UTF-8 \
    | sed -nE 's/^ *([0-9]+)桁を *[0-9]+時間 [0-9]{2}分 [0-9]{2}秒で計算しました。日時 [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9:]{8} [0-9]{4}$/\1/p' \
    | sort | tr '\n' ' ')
  wanted=$(printf '%s\n' "${lengths[@]}" | sort | tr '\n' ' ')
  [ "$logged" = "$wanted" ] || fail "$what: pi.log gained lines for $logged, not for $wanted"
  cmp -s "$SCRATCH/log-before" <(head -n "$log_before" "$dir/pi.log") \
    || fail "$what: the earlier lines of pi.log changed"

  # kiroku.dat: the best of all.
  slots=$(ten_lines "$dir/kiroku.dat")
  [ "$slots" = "${expected[*]}" ] || fail "$what: kiroku.dat holds $slots, expected ${expected[*]}"

  # A records view saw, for each length, the table before or a time of the round.
  for i in "${shown[@]}"; do
    local line slot=0 value
    while IFS= read -r line; do
      if grep -qF "$NOT_COMPUTED" <<<"$line"; then value=-1; else value=$(seconds_of "${line#*桁}"); fi
      [[ " ${before[$slot]} ${slot_times[$slot]:-} " == *" $value "* ]] \
        || fail "$what, records view $i: length $((slot + 1)) shows $value (before ${before[$slot]}, times${slot_times[$slot]:-})"
      slot=$((slot + 1))
    done < <(cat "$SCRATCH/out.$i")
  done

  [ "$(names "$dir")" = "kiroku.dat pi.dat pi.log" ] || fail "$what: left $(names "$dir")"
  echo "$what: ${args[*]}: every run exit 0, kiroku.dat $slots"
}

case $CASE in
  frozen_records | frozen_result)
    seed_files "$dir"
    cp "$dir/pi.dat" "$dir/kiroku.dat" "$SCRATCH/"
    lock=$dir/kiroku.dat.lock
    [ "$CASE" = frozen_result ] && lock=$dir/pi.dat.lock
    # A process that takes the lock and then never lets go. It is the one
    # that is killed at the end, holding nothing open but the lock.
    # It says so with a marker file once it holds the lock.
    (exec 9>"$lock" && flock 9 && touch "$SCRATCH/held" && exec sleep 600) </dev/null >/dev/null 2>&1 &
    holder=$!
    until [ -e "$SCRATCH/held" ]; do
      kill -0 "$holder" 2>/dev/null || fail "the lock holder ended before it took $lock"
      sleep 0.01
    done
    flock -n "$lock" true && fail "the lock holder did not take $lock"
    run_cli "$dir" 10000
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    what="a run beside a frozen holder of $(basename "$lock")"
    expect_status 1 "$what"
    expect_finished "$what"
    if [ "$CASE" = frozen_records ]; then
      expect_output_has "$WRITTEN_LINE" "$what"
      expect_output_has '記録をkiroku.datに保存できませんでした。' "$what"
      check_pi_dat "$dir/pi.dat"
      cmp -s "$dir/kiroku.dat" "$SCRATCH/kiroku.dat" || fail "$what: kiroku.dat changed"
    else
      expect_output_has '計算結果をpi.datに出力できませんでした。' "$what"
      expect_output_lacks "$WRITTEN_LINE" "$what"
      cmp -s "$dir/pi.dat" "$SCRATCH/pi.dat" || fail "$what: pi.dat changed"
      expect_records "$dir" "$what" --may-improve
    fi
    rm -f "$lock"
    [ "$(names "$dir")" = "kiroku.dat pi.dat pi.log" ] || fail "$what: left $(names "$dir")"
    echo "$what: gave up after its wait and said so"
    exit 0
    ;;
esac

[[ $CASE =~ ^([1-9][0-9]*)-([1-9][0-9]*)(-busy)?$ ]] || fail "unknown case '$CASE'"
runs=${BASH_REMATCH[1]}
rounds=${BASH_REMATCH[2]}
busy=${BASH_REMATCH[3]}
[ -z "$busy" ] || keep_processors_busy

# Fixed choices, the same on every run of the test.
RANDOM=13
choices=(10000 10000 20000 30000 --records)
records_views=0
for r in $(seq "$rounds"); do
  # A table for the round: for the three lengths run, nothing yet, a time
  # any run beats, or 0, which none beats; the others tell rounds apart.
  table=()
  for slot in 0 1 2; do
    pick=(-1 999 0)
    table+=("${pick[RANDOM % 3]}")
  done
  for slot in 3 4 5 6 7 8 9; do table+=($((r * 10 + slot))); done
  # Every third round starts without kiroku.dat: the runs create it together.
  if [ $((r % 3)) -eq 0 ]; then
    rm -f "$dir/kiroku.dat"
    BEFORE=(-1 -1 -1 -1 -1 -1 -1 -1 -1 -1)
  else
    write_table "$dir/kiroku.dat" "${table[@]}"
    BEFORE=("${table[@]}")
  fi
  args=()
  for _ in $(seq "$runs"); do args+=("${choices[RANDOM % ${#choices[@]}]}"); done
  # At least one calculation per round, so that pi.dat is written.
  [[ " ${args[*]} " == *" "[123]0000" "* ]] || args[0]=10000
  for a in "${args[@]}"; do [ "$a" = --records ] && records_views=$((records_views + 1)); done
  round "round $r" "${args[@]}"
done
stop_load
echo "$rounds rounds of $runs runs at once${busy:+ beside busy processors} ($records_views records views): every run told the truth, no record lost"
