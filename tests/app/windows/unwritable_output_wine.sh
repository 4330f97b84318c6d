#!/usr/bin/env bash
# nobelune-cli.exe under Wine with standard output that takes nothing (a full
# device, or closed): every command that would have succeeded fails with
# status 1 and says so on standard error, and a calculation still writes its
# files.
#
#   unwritable_output_wine.sh WINE_RUN PREFIX WINE64 nobelune-cli.exe
set -euo pipefail
run=("$(realpath "$1")" "$2" "$3" "$(realpath "$4")")
said='nobelune-cli: 標準出力に書き込めませんでした (standard output could not be written)。'
work=$(mktemp -d "${TMPDIR:-/tmp}/nobelune-output.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

for output in full closed; do
  for command in "10000" "--records" "--version" "--bench --repeat 1 --threads 1 10000"; do
    rm -rf "$work/dir" && mkdir "$work/dir"
    status=0
    # shellcheck disable=SC2086
    if [ $output = full ]; then
      (cd "$work/dir" && exec "${run[@]}" $command </dev/null >/dev/full 2>"$work/err") || status=$?
    else
      (cd "$work/dir" && exec "${run[@]}" $command </dev/null >&- 2>"$work/err") || status=$?
    fi
    what="nobelune-cli.exe $command with standard output $output"
    [ "$status" -eq 1 ] || fail "$what: exit status $status: $(cat "$work/err")"
    grep -qF "$said" "$work/err" || fail "$what: not said: $(cat "$work/err")"
    if [ "$command" = 10000 ]; then
      [ "$(cd "$work/dir" && ls | tr '\n' ' ')" = "kiroku.dat pi.dat pi.log " ] \
        || fail "$what: left $(ls "$work/dir")"
      [ "$(stat -c %s "$work/dir/pi.dat")" -eq 11128 ] || fail "$what: pi.dat is not whole"
    fi
  done
done
echo "every command failed with status 1 and said why"
