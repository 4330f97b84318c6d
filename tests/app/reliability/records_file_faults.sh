#!/usr/bin/env bash
# nobelune-cli with a kiroku.dat that is not an ordinary records file. The run
# must still finish, write pi.dat and pi.log, and report the right outcome:
# exit status 0 when the records could be kept, 1 when not; a record that was
# there is never lost.
#
# Cases:
#   directory        a directory stands where kiroku.dat goes: the records
#                    cannot be kept (status 1), the directory stays
#   unreadable       kiroku.dat with records that the user cannot read (as an
#                    unprivileged user): the run cannot see them and must not
#                    replace them (status 1)
#   read_only        kiroku.dat without write permission: the records are
#                    replaced as a whole (written next to it and renamed over
#                    it), which needs only the directory, so a better time is
#                    stored (status 0)
#   read_only_mount  kiroku.dat on a read-only bind mount of its own (where
#                    mount namespaces work): it cannot be replaced (status 1)
#   binary           kiroku.dat of binary bytes: read as well as it goes; the
#                    file is left as it was, or rewritten as a complete table
#                    with its bytes kept in kiroku.dat.bak
source "$(dirname "$0")/lib.sh"
begin_test "$@"

dir=$(new_dir)
seed_files "$dir"
log_before=$(complete_log "$dir/pi.log")
what="a 10,000-digit run ($CASE)"

# expect_run_wrote_results [NAMES]: pi.dat and pi.log of the run are there,
# and the folder holds NAMES (the three files unless given).
expect_run_wrote_results() {
  expect_finished "$what"
  expect_output_has "$WRITTEN_LINE" "$what"
  check_pi_dat "$dir/pi.dat"
  log_after=$(complete_log "$dir/pi.log")
  [ "$log_after" -eq $((log_before + 1)) ] || fail "$what: the run was not logged"
  [ "$(names "$dir")" = "${1:-kiroku.dat pi.dat pi.log}" ] || fail "$what: left $(names "$dir")"
}

case $CASE in
  directory)
    rm "$dir/kiroku.dat"
    mkdir "$dir/kiroku.dat"
    run_cli "$dir" 10000
    expect_status 1 "$what"
    expect_run_wrote_results
    [ -d "$dir/kiroku.dat" ] && [ -z "$(ls -A "$dir/kiroku.dat")" ] \
      || fail "$what: the directory changed"
    run_cli "$dir" --records
    expect_status 1 "the records view ($CASE)"
    ;;

  unreadable)
    cp "$dir/kiroku.dat" "$SCRATCH/records"
    chmod 000 "$dir/kiroku.dat"
    as=()
    if can_run_as_nobody; then
      chown -R $NOBODY:$NOBODY "$dir"
      as=(--as-nobody)
    elif ! permissions_bind; then
      skip "root, and unable to switch to user $NOBODY: nothing is unreadable here"
    fi
    run_cli "$dir" "${as[@]}" 10000
    expect_status 1 "$what"
    expect_run_wrote_results
    [ "$(stat -c %a "$dir/kiroku.dat")" = 0 ] || fail "$what: kiroku.dat was replaced"
    chmod 600 "$dir/kiroku.dat"
    cmp -s "$dir/kiroku.dat" "$SCRATCH/records" || fail "$what: the records changed"
    chmod 000 "$dir/kiroku.dat"
    run_cli "$dir" "${as[@]}" --records
    expect_status 1 "the records view ($CASE)"
    ;;

  read_only)
    chmod 444 "$dir/kiroku.dat"
    run_cli "$dir" 10000
    expect_status 0 "$what"
    expect_run_wrote_results
    expect_records "$dir" "$what" --may-improve
    slots=$(ten_lines "$dir/kiroku.dat")
    [ "${slots%% *}" != "${OLD_TABLE[0]}" ] || fail "$what: the better time was not stored"
    ;;

  read_only_mount)
    can_mount || skip "no mount namespaces here"
    run_cli "$dir" --mounts \
      'mount --bind "$dir/kiroku.dat" "$dir/kiroku.dat"; mount -o remount,bind,ro "$dir/kiroku.dat"' \
      10000
    expect_status 1 "$what"
    expect_run_wrote_results
    expect_records "$dir" "$what"
    ;;

  binary)
    # 4 KB of bytes from a fixed sequence, the same on every run.
    RANDOM=6
    escapes=
    for _ in $(seq 4096); do
      printf -v byte '\\%03o' $((RANDOM % 256))
      escapes+=$byte
    done
    printf "$escapes" >"$dir/kiroku.dat"
    cp "$dir/kiroku.dat" "$SCRATCH/records"
    run_cli "$dir" 10000
    expect_status 0 "$what"
    if cmp -s "$dir/kiroku.dat" "$SCRATCH/records"; then
      expect_run_wrote_results
    else
      slots=$(ten_lines "$dir/kiroku.dat")
      expect_run_wrote_results "kiroku.dat kiroku.dat.bak pi.dat pi.log"
      cmp -s "$dir/kiroku.dat.bak" "$SCRATCH/records" || fail "$what: kiroku.dat.bak is not the old file"
    fi
    run_cli "$dir" --records
    expect_status 0 "the records view ($CASE)"
    expect_output_has '   10万桁' "the records view ($CASE)"
    ;;

  *) fail "unknown case '$CASE'" ;;
esac
echo "$what: exit status $STATUS as expected"
