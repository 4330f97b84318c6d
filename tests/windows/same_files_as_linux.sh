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

# The times as #, the date as a fixed text: what is left must be equal.
mask_times() { sed -E 's/[0-9]+/#/g' "$1"; }
mask_log() { sed -E 's/日時 [A-Za-z]{3} [A-Za-z]{3} [0-9]{2} [0-9:]{8} [0-9]{4}/日時 DATE/; s/[0-9]+時間 [0-9]+分 [0-9]+秒/T/' "$1"; }
# The logs are Shift-JIS: compare them as bytes after masking in that
# encoding's terms (the masked parts are ASCII).
export LC_ALL=C
[[ $(mask_log "$work/linux/pi.log" | od -An -tx1) == $(mask_log "$work/windows/pi.log" | od -An -tx1) ]] \
    || fail "pi.log differs beyond the date and the times: $(od -c "$work/windows/pi.log" | head -5)"
[[ $(mask_times "$work/linux/kiroku.dat") == $(mask_times "$work/windows/kiroku.dat") ]] \
    || fail "kiroku.dat differs beyond the times"
# The records' lines end in CR LF on both, ten of them.
[[ $(grep -c $'\r$' "$work/windows/kiroku.dat") == 10 ]] || fail "kiroku.dat lines do not end in CR LF"
# And the output lines are the same UTF-8 bytes, apart from the date and times.
[[ $(mask_times "$work/linux/stdout.txt") == $(mask_times "$work/windows/stdout.txt") ]] \
    || fail "the output differs beyond the date and the times"
echo "PASS: pi.dat equal, pi.log, kiroku.dat and the output equal apart from the date and the times"
