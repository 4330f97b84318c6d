#!/usr/bin/env bash
# nobelune-cli --bench and --stress under a limit of the address space
# (ulimit -v, setrlimit in the child), from one where the program barely
# loads to one where everything fits: where the system refuses the memory or
# a thread of a worker, the run ends with the out-of-memory message, or the
# message of a refused thread (the system answers alike when a thread's stack
# does not fit), and status 1, never with a crash. At least one limit must
# take that path.
#
# Cases: bench, stress.
source "$(dirname "$0")/lib.sh"
begin_test "$@"

case $CASE in
  bench) args=(--bench --repeat 1 10000) ;;
  stress) args=(--stress --seconds 1) ;;
  *) fail "unknown case '$CASE'" ;;
esac
OUT_OF_MEMORY='メモリが足りません (out of memory)'
THREAD_REFUSED='スレッドを始められません (a thread could not be started: out of memory'

dir=$(new_dir)
refused=0 finished=0 unloaded=0
for kb in 8000 12000 16000 20000 24000 28000 32000 40000 48000 64000 96000 128000 256000; do
  STATUS=0
  (cd "$dir" && ulimit -v "$kb" && exec "$CLI" "${args[@]}") </dev/null >"$SCRATCH/out" 2>"$SCRATCH/err" \
    || STATUS=$?
  what="nobelune-cli ${args[*]} within $kb KB"
  if [ "$STATUS" -eq 127 ] && grep -q 'error while loading shared libraries' "$SCRATCH/err"; then
    unloaded=$((unloaded + 1))
    continue
  fi
  check_run "$what"
  case $STATUS in
    0) finished=$((finished + 1)) ;;
    1)
      grep -qF -e "$OUT_OF_MEMORY" -e "$THREAD_REFUSED" "$SCRATCH/err" \
        || fail "$what: status 1 without the message: $ERR"
      refused=$((refused + 1))
      ;;
    *) fail "$what: exit status $STATUS: $ERR" ;;
  esac
done
[ "$(names "$dir")" = "" ] || fail "the runs left $(names "$dir")"
[ "$refused" -gt 0 ] || fail "no limit made the system refuse memory or a thread ($finished finished)"
echo "$CASE: $refused limits refused with the message, $finished finished, $unloaded too small to load"
