#!/usr/bin/env bash
# nobelune-cli in a working directory that cannot be written, in every way
# this machine can make one: permission bits (an unprivileged user), a
# read-only bind mount (where mount namespaces work) and an unprivileged user
# switched to from root. The run must finish without a crash, must not claim
# that pi.dat was written, must exit with status 1 and must leave pi.dat and
# kiroku.dat exactly as they were; pi.log gains the run's line where the file
# itself may still be written.
#
# Cases: with_files (the files of an earlier run, records that the run would
# beat), empty (nothing there: kiroku.dat cannot even be created).
source "$(dirname "$0")/lib.sh"
begin_test "$@"

# One way of making the directory read-only: prepare_<way> DIR before the
# runs, run_<way> DIR ARGS... for each run.
ways=()
if permissions_bind; then ways+=(permissions); fi
if can_mount; then ways+=(mount); fi
if can_run_as_nobody; then ways+=(nobody); fi
[ ${#ways[@]} -gt 0 ] \
  || skip "no read-only directory here: root, no mount namespaces, and unable to switch to user $NOBODY"

prepare_permissions() { chmod 555 "$1"; }
run_permissions() { run_cli "$@"; }
prepare_mount() { :; }
run_mount() {
  local dir=$1
  shift
  run_cli "$dir" --mounts 'mount --bind "$dir" "$dir"; mount -o remount,bind,ro "$dir"' "$@"
}
prepare_nobody() { chown -R $NOBODY:$NOBODY "$1" && chmod 555 "$1"; }
run_nobody() {
  local dir=$1
  shift
  run_cli "$dir" --as-nobody "$@"
}

# snapshot DIR: names, sizes and contents of everything in DIR but pi.log.
snapshot() {
  (cd "$1" && LC_ALL=C ls -lA --time-style=+ | sed 1d | grep -v ' pi\.log$' || true)
  (cd "$1" && find . -type f ! -name pi.log -exec md5sum {} + | sort)
}

# Lines that a run appends to an existing pi.log: a read-only directory keeps
# no one from appending to a file in it that may be written, a read-only mount
# does.
log_growth_permissions=1
log_growth_mount=0
log_growth_nobody=1

for way in "${ways[@]}"; do
  dir=$(new_dir)
  case $CASE in
    with_files) seed_files "$dir" ;;
    empty) ;;
    *) fail "unknown case '$CASE'" ;;
  esac
  "prepare_$way" "$dir"
  before=$(snapshot "$dir")
  log_before=$(complete_log "$dir/pi.log")

  "run_$way" "$dir" 10000
  what="a 10,000-digit run in a directory made read-only by $way"
  expect_status 1 "$what"
  expect_finished "$what"
  expect_output_lacks "$WRITTEN_LINE" "$what"
  [ "$(snapshot "$dir")" = "$before" ] || fail "$what: the directory changed: $(snapshot "$dir")"
  log_after=$(complete_log "$dir/pi.log")
  growth_name=log_growth_$way
  if [ -e "$dir/pi.log" ]; then
    [ "$log_after" -eq $((log_before + ${!growth_name})) ] \
      || fail "$what: pi.log went from $log_before to $log_after lines"
  fi

  "run_$way" "$dir" --records
  what="the records view in a directory made read-only by $way"
  # The view only reads: a missing kiroku.dat is no error.
  expect_status 0 "$what"
  expect_output_has '   10万桁' "$what"
  [ "$(snapshot "$dir")" = "$before" ] || fail "$what: the directory changed"
  echo "read-only by $way: run exit status 1, nothing changed"
done
