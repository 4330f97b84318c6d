#!/usr/bin/env bash
# nobelune-cli when pi.dat cannot be written, in a directory that can. The run
# must finish without a crash, must not claim that pi.dat was written and must
# exit with status 1; the earlier pi.dat stays as it was, no intermediate or
# temporary file is left, the run is logged and no record is lost (the time
# it measured may be stored: it beats the one in slot 0).
#
# Cases:
#   raw_on_full_disk      the disk fills while pai.dat, the first file, is written
#                         (a file-size limit of 5 KB)
#   layout_on_full_disk   the disk fills while pi.dat is written, after pai.dat
#                         (a file-size limit of 10 KB)
#   directory_as_layout   a directory stands where pi.dat goes
#   full_disk             a small file system that the earlier files fill
#                         (needs mount namespaces)
#   layout_linked_to_full_device
#                         pi.dat itself is a link to /dev/full: no file of
#                         ours, so it is refused and left as it is
#   raw_linked_to_full_device
#                         pai.dat is a link to /dev/full: refused and left, and
#                         the earlier pi.dat stays
#   planted_links         links under the names of the temporary files, to a
#                         file elsewhere: none is written through, and the run
#                         succeeds
source "$(dirname "$0")/lib.sh"
begin_test "$@"

dir=$(new_dir)
seed_files "$dir"
limit=()
cp "$dir/pi.dat" "$SCRATCH/earlier-pi.dat"
log_before=$(complete_log "$dir/pi.log")
what="a 10,000-digit run ($CASE)"

case $CASE in
  raw_on_full_disk) limit=(--file-size 5) ;;
  layout_on_full_disk) limit=(--file-size 10) ;;
  planted_links)
    echo 'not ours' >"$SCRATCH/elsewhere"
    ln -s "$SCRATCH/elsewhere" "$dir/pi.dat.tmp"
    ln -s "$SCRATCH/elsewhere" "$dir/kiroku.dat.tmp"
    ;;
  directory_as_layout) rm "$dir/pi.dat" && mkdir "$dir/pi.dat" ;;
  layout_linked_to_full_device) rm "$dir/pi.dat" && ln -s /dev/full "$dir/pi.dat" ;;
  raw_linked_to_full_device) ln -s /dev/full "$dir/pai.dat" ;;
  full_disk) can_mount || skip "no mount namespaces here for a small file system" ;;
  *) fail "unknown case '$CASE'" ;;
esac

if [ "$CASE" = full_disk ]; then
  # The run happens on a 64 KB tmpfs in a private mount namespace, after the
  # earlier files and a filler have used it up; what it leaves is copied out
  # to $dir for the checks.
  staging=$(new_dir)
  mv "$dir"/* "$staging/"
  STATUS=0
  "${MOUNT_NAMESPACE[@]}" bash -c '
    set -e
    disk=$1 staging=$2 dir=$3 cli=$4 scratch=$5
    mount -t tmpfs -o size=64k,mode=755 tmpfs "$disk"
    cp -a "$staging/." "$disk/"
    head -c 1M /dev/zero >"$disk/filler" 2>/dev/null || true
    status=0
    (cd "$disk" && exec "$cli" 10000) </dev/null >"$scratch/out" 2>"$scratch/err" || status=$?
    rm "$disk/filler"
    cp -a "$disk/." "$dir/"
    exit $status' full-disk "$(new_dir)" "$staging" "$dir" "$CLI" "$SCRATCH" || STATUS=$?
  check_run "$what"
else
  run_cli "$dir" "${limit[@]}" 10000
fi

if [ "$CASE" = planted_links ]; then
  expect_status 0 "$what"
  expect_output_has "$WRITTEN_LINE" "$what"
  check_pi_dat "$dir/pi.dat"
  [ "$(cat "$SCRATCH/elsewhere")" = 'not ours' ] || fail "$what: a write went through a link"
  [ -L "$dir/pi.dat.tmp" ] && [ -L "$dir/kiroku.dat.tmp" ] || fail "$what: a planted link went"
  [ "$(names "$dir")" = "kiroku.dat kiroku.dat.tmp pi.dat pi.dat.tmp pi.log" ] \
    || fail "$what: left $(names "$dir")"
  slots=$(ten_lines "$dir/kiroku.dat")
  [ "${slots%% *}" -lt "${OLD_TABLE[0]}" ] || fail "$what: the better time was not stored: $slots"
  echo "$what: no link written through, records $slots"
  exit 0
fi

if [ "$CASE" = layout_linked_to_full_device ] || [ "$CASE" = raw_linked_to_full_device ]; then
  expect_status 1 "$what"
  expect_finished "$what"
  expect_output_lacks "$WRITTEN_LINE" "$what"
  link=pi.dat
  [ "$CASE" = raw_linked_to_full_device ] && link=pai.dat
  [ "$(readlink "$dir/$link")" = /dev/full ] || fail "$what: the link under $link went"
  [ "$CASE" = layout_linked_to_full_device ] \
    || cmp -s "$dir/pi.dat" "$SCRATCH/earlier-pi.dat" || fail "$what: the earlier pi.dat changed"
  expect_records "$dir" "$what" --may-improve
  expected="kiroku.dat pi.dat pi.log"
  [ "$CASE" = raw_linked_to_full_device ] && expected="kiroku.dat pai.dat pi.dat pi.log"
  [ "$(names "$dir")" = "$expected" ] || fail "$what: left $(names "$dir")"
  echo "$what: the link was refused and left as it was"
  exit 0
fi

expect_status 1 "$what"
expect_finished "$what"
expect_output_lacks "$WRITTEN_LINE" "$what"
if [ "$CASE" = directory_as_layout ]; then
  [ -d "$dir/pi.dat" ] && [ -z "$(ls -A "$dir/pi.dat")" ] || fail "$what: the directory changed"
else
  cmp -s "$dir/pi.dat" "$SCRATCH/earlier-pi.dat" || fail "$what: the earlier pi.dat changed"
fi
[ "$(names "$dir")" = "kiroku.dat pi.dat pi.log" ] || fail "$what: left $(names "$dir")"
expect_records "$dir" "$what" --may-improve
log_after=$(complete_log "$dir/pi.log")
if [ "$CASE" = full_disk ]; then
  # An append may fit into the last block of pi.log or not.
  [ "$log_after" -ge "$log_before" ] && [ "$log_after" -le $((log_before + 1)) ] \
    || fail "$what: pi.log went from $log_before to $log_after lines"
else
  [ "$log_after" -eq $((log_before + 1)) ] || fail "$what: the run was not logged"
fi
slots=$(ten_lines "$dir/kiroku.dat")
echo "$what: exit status 1, earlier pi.dat kept, records $slots, pi.log $log_after lines"
