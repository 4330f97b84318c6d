#!/usr/bin/env bash
# The files a 10,000-digit run of nobelune-cli.exe writes under Wine are
# those of the Linux build's nobelune-cli: pi.dat byte for byte, pi.log and
# kiroku.dat apart from the date and the times. Both start without files.
#
#   same_files_as_linux.sh LINUX_CLI WINE_RUN PREFIX WINE64 NOBELUNE_CLI.exe
#
# Skips (77) when the Linux build is not there.
set -euo pipefail
linux_cli=$1
wine_run=$(realpath "$2")
prefix=$3
wine64=$4
windows_cli=$(realpath "$5")

if [[ ! -x $linux_cli ]]; then
    echo "SKIP: no Linux nobelune-cli at $linux_cli (build the ci preset first)"
    exit 77
fi
linux_cli=$(realpath "$linux_cli")

work=$(mktemp -d "${TMPDIR:-/tmp}/nobelune-same-files.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/linux" "$work/windows"

(cd "$work/linux" && "$linux_cli" 10000 </dev/null >stdout.txt)
(cd "$work/windows" && "$wine_run" "$prefix" "$wine64" "$windows_cli" 10000 </dev/null >stdout.txt)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for side in linux windows; do
    [[ $(cd "$work/$side" && ls | tr '\n' ' ') == "kiroku.dat pi.dat pi.log stdout.txt " ]] \
        || fail "$side left $(cd "$work/$side" && ls | tr '\n' ' ')"
done
cmp "$work/linux/pi.dat" "$work/windows/pi.dat" || fail "pi.dat differs"

# The numbers as #, the names of the day and the month as X: what is left
# must be equal, byte for byte (the log is Shift-JIS; only ASCII is masked).
export LC_ALL=C
mask_times() { sed -E 's/[0-9]+/#/g' "$1" | od -An -tx1; }
mask_log() { sed -E 's/[0-9]+/#/g; s/[A-Z][a-z]{2}/X/g' "$1" | od -An -tx1; }
[[ $(mask_log "$work/linux/pi.log") == $(mask_log "$work/windows/pi.log") ]] \
    || fail "pi.log differs beyond the date and the times: $(od -c "$work/windows/pi.log" | head -5)"
# The length at the start of the line is no time: it is the same.
[[ $(head -c 8 "$work/windows/pi.log") == "   10000" ]] || fail "pi.log does not start with the length"
[[ $(mask_times "$work/linux/kiroku.dat") == $(mask_times "$work/windows/kiroku.dat") ]] \
    || fail "kiroku.dat differs beyond the times"
# The records' lines end in CR LF on both, ten of them.
[[ $(grep -c $'\r$' "$work/windows/kiroku.dat") == 10 ]] || fail "kiroku.dat lines do not end in CR LF"
# And the output lines are the same UTF-8 bytes, apart from the date and times.
[[ $(mask_times "$work/linux/stdout.txt") == $(mask_times "$work/windows/stdout.txt") ]] \
    || fail "the output differs beyond the date and the times"
echo "PASS: pi.dat equal, pi.log, kiroku.dat and the output equal apart from the date and the times"
