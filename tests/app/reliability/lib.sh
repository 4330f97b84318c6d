# Shared by the fault tests of nobelune-cli: a scratch directory, running the
# program in it, and checks of the files it leaves. Sourcing it only defines
# these; a script then calls begin_test with its own arguments.
#
# Each script takes the path of nobelune-cli, that of Debian's pi program and,
# where it has several, the name of the case to run. A case that this machine
# cannot set up is skipped with exit status 77.

# begin_test NOBELUNE_CLI PI_PROGRAM [CASE]: strict mode, the arguments in
# $CLI, $PI_PROGRAM and $CASE, a scratch directory $SCRATCH removed at the
# end, and the reference decimals.
begin_test() {
  set -euo pipefail
  CLI=$(readlink -f "${1:?usage: $0 NOBELUNE_CLI PI_PROGRAM [CASE]}")
  PI_PROGRAM=${2:?usage: $0 NOBELUNE_CLI PI_PROGRAM [CASE]}
  CASE=${3:-}
  SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/nobelune-reliability.XXXXXX")
  # Readable by the unprivileged user that some cases run as.
  chmod 755 "$SCRATCH"
  trap cleanup_scratch EXIT
  # The 10,000 decimals of pi from Debian's pi program.
  REFERENCE_DECIMALS=$("$PI_PROGRAM" 10001 | tr -d '\n' | cut -c3-)
  [ ${#REFERENCE_DECIMALS} -eq 10000 ] || fail "cannot get 10,000 decimals from $PI_PROGRAM"
}

# The texts nobelune-cli prints (UTF-8).
WRITTEN_LINE='計算結果をpi.datに出力しました。'
FINISHED_BOX='計算が終了しました。'
STAGE_END='の除算を終了。'

NOBODY=65534

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

skip() {
  echo "SKIPPED: $*"
  exit 77
}

cleanup_scratch() {
  chmod -R u+rwX "$SCRATCH" 2>/dev/null || true
  rm -rf "$SCRATCH"
}

# A new empty directory inside the scratch directory.
new_dir() {
  mktemp -d "$SCRATCH/case.XXXXXX"
}

# run_cli DIR [--as-nobody] [--mounts SETUP] ARGS...
#
# Runs nobelune-cli in DIR with no input. Leaves its exit status in $STATUS,
# its output in $OUT and its error output in $ERR. Fails the test on a crash
# (a signal) or a sanitizer report. --as-nobody runs it as user 65534;
# --mounts SETUP runs it in a private mount namespace (can_mount must have
# said yes) after the shell commands SETUP (which see DIR as $dir), from DIR
# as it is after them. --file-size KB limits every file the run writes to KB
# kilobytes, as a full disk would: a write past that fails. --time-limit S
# kills a run that has not ended after S seconds (a hang fails the test).
run_cli() {
  local dir=$1
  shift
  local prefix=()
  local setup=
  while [ $# -gt 0 ]; do
    case $1 in
      --as-nobody) prefix=(setpriv --reuid=$NOBODY --regid=$NOBODY --clear-groups --); shift ;;
      --mounts) setup=$2; shift 2 ;;
      --file-size) prefix=(bash -c 'trap "" XFSZ; ulimit -f "$0"; exec "$@"' "$2"); shift 2 ;;
      --time-limit) prefix=(timeout -s KILL "$2"); shift 2 ;;
      *) break ;;
    esac
  done
  STATUS=0
  if [ -n "$setup" ]; then
    dir=$dir "${MOUNT_NAMESPACE[@]}" \
      bash -c "set -e; $setup; cd \"\$dir\"; exec \"\$@\"" run "${prefix[@]}" "$CLI" "$@" \
      </dev/null >"$SCRATCH/out" 2>"$SCRATCH/err" || STATUS=$?
  else
    (cd "$dir" && exec "${prefix[@]}" "$CLI" "$@" </dev/null >"$SCRATCH/out" 2>"$SCRATCH/err") \
      || STATUS=$?
  fi
  check_run "nobelune-cli $* in $dir"
}

# check_run WHAT: reads $SCRATCH/out and $SCRATCH/err of a run whose exit
# status is in $STATUS into $OUT and $ERR; fails on a crash or a sanitizer
# report.
check_run() {
  OUT=$(cat "$SCRATCH/out")
  ERR=$(cat "$SCRATCH/err")
  if [ "$STATUS" -ge 128 ]; then
    fail "$1: ended by signal $((STATUS - 128)): $ERR"
  fi
  expect_no_sanitizer_report "$SCRATCH/err" "$1"
}

# expect_no_sanitizer_report FILE WHAT: fails when the error output in FILE
# holds a report of AddressSanitizer, LeakSanitizer or UBSan.
expect_no_sanitizer_report() {
  if grep -qE 'Sanitizer|runtime error:' "$1"; then
    fail "$2: sanitizer report: $(cat "$1")"
  fi
}

# Whether this process may switch to the unprivileged user (it is root and
# the user can run nobelune-cli from where it is).
can_run_as_nobody() {
  [ "$(id -u)" -eq 0 ] || return 1
  setpriv --reuid=$NOBODY --regid=$NOBODY --clear-groups -- test -x "$CLI" 2>/dev/null
}

# Whether private mount namespaces with bind mounts work here: as root with
# CAP_SYS_ADMIN, or as any user where user namespaces are allowed (not in most
# CI containers). Sets MOUNT_NAMESPACE to the command that makes one.
MOUNT_NAMESPACE=()
can_mount() {
  local probe namespace
  probe=$(mktemp -d "$SCRATCH/probe.XXXXXX")
  for namespace in "unshare --mount --propagation private" \
    "unshare --user --map-root-user --mount --propagation private"; do
    # shellcheck disable=SC2086
    if $namespace bash -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && ! touch "$1/x"' \
      probe "$probe" >/dev/null 2>&1; then
      read -ra MOUNT_NAMESPACE <<<"$namespace"
      return 0
    fi
  done
  return 1
}

# Whether permission bits keep the current user from writing (not root).
permissions_bind() {
  [ "$(id -u)" -ne 0 ]
}

# check_pi_dat FILE: a complete pi.dat of 10,000 decimals.
check_pi_dat() {
  local size decimals
  size=$(stat -c %s "$1")
  [ "$size" -eq 11128 ] || fail "$1 has $size bytes, not 11128"
  decimals=$(tail -n +2 "$1" | tr -cd '0-9')
  [ "$decimals" = "$REFERENCE_DECIMALS" ] || fail "$1 does not hold the digits of pi"
}

# ten_lines FILE: prints the ten slots when FILE is a complete table in the
# written form (ten lines of a decimal number and CR LF, nothing else), fails
# the test otherwise. Use it in a plain assignment (slots=$(ten_lines f)) so
# that its failure ends the test.
ten_lines() {
  local file=$1
  LC_ALL=C grep -qvE $'^(-1|0|[1-9][0-9]*)\r$' "$file" \
    && fail "$file holds a line that is not a number and CR LF: $(od -c "$file" | head -5)"
  [ "$(wc -l <"$file")" -eq 10 ] || fail "$file does not have ten lines: $(od -c "$file" | head -5)"
  [ -z "$(tail -c 1 "$file")" ] || fail "$file does not end with a line end"
  tr -d '\r' <"$file" | tr '\n' ' ' | sed 's/ $//'
}

# write_table FILE SLOT0 ... SLOT9: a table in the written form.
write_table() {
  local file=$1
  shift
  printf '%s\r\n' "$@" >"$file"
}

# complete_log FILE: prints the number of lines of pi.log; fails when a line
# is not complete (every line ends with CR LF, the last one too).
complete_log() {
  local file=$1
  [ -e "$file" ] || { echo 0; return; }
  if [ -s "$file" ]; then
    [ -z "$(tail -c 1 "$file")" ] || fail "$file ends inside a line"
    LC_ALL=C grep -qv $'\r$' "$file" && fail "$file holds a line without CR LF"
  fi
  wc -l <"$file"
}

# names DIR: the entries of DIR, sorted, on one line.
names() {
  (cd "$1" && LC_ALL=C ls -A | tr '\n' ' ' | sed 's/ $//')
}

# expect_output_has / expect_output_lacks TEXT WHAT
expect_output_has() {
  grep -qF -- "$1" <<<"$OUT" || fail "$2: the output lacks \"$1\": $OUT"
}
expect_output_lacks() {
  if grep -qF -- "$1" <<<"$OUT"; then fail "$2: the output shows \"$1\": $OUT"; fi
}

# expect_finished WHAT: the run went through all three series and ended with
# the completion box.
expect_finished() {
  [ "$(grep -cF -- "$STAGE_END" <<<"$OUT")" -eq 3 ] || fail "$1: not three stage lines: $OUT"
  expect_output_has "$FINISHED_BOX" "$1"
}

expect_status() {
  [ "$STATUS" -eq "$1" ] || fail "$2: exit status $STATUS, expected $1; output: $OUT; errors: $ERR"
}

# Records that every case starts from: slot 0 holds a time that any
# 10,000-digit run beats, the other slots times that no run touches.
OLD_TABLE=(999 11 22 33 44 55 66 77 88 99)

# seed_files DIR: puts into DIR what an earlier finished run left (its pi.dat
# and pi.log) and OLD_TABLE as kiroku.dat.
seed_files() {
  local dir=$1
  if [ ! -d "$SCRATCH/seed" ]; then
    mkdir "$SCRATCH/seed"
    run_cli "$SCRATCH/seed" 10000
    expect_status 0 "the run that makes the earlier files"
    check_pi_dat "$SCRATCH/seed/pi.dat"
  fi
  cp "$SCRATCH/seed/pi.dat" "$SCRATCH/seed/pi.log" "$dir/"
  write_table "$dir/kiroku.dat" "${OLD_TABLE[@]}"
}

# expect_records DIR WHAT [--may-improve]: kiroku.dat in DIR is complete and
# holds OLD_TABLE; with --may-improve slot 0 may also hold a better time.
expect_records() {
  local slots
  slots=$(ten_lines "$1/kiroku.dat")
  local expected="${OLD_TABLE[*]}"
  [ "$slots" = "$expected" ] && return
  if [ "${3:-}" = --may-improve ]; then
    local first=${slots%% *}
    [ "${slots#* }" = "${expected#* }" ] && [ "$first" -ge 0 ] && [ "$first" -lt "${OLD_TABLE[0]}" ] \
      && return
  fi
  fail "$2: kiroku.dat holds $slots, expected $expected"
}
