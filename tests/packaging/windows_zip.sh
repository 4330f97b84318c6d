#!/usr/bin/env bash
# The Windows zip as a Windows user gets it, packed from this build folder.
#
#   windows_zip.sh MAKE_ZIP ZIP_INPUTS VERSION SOURCE_DIR
#
# 1. make_zip.cmake packs the build's programs and texts, as make windows
#    does, into a zip of this test's own.
# 2. The zip holds one folder nobelune-VERSION with both programs and the
#    texts, and nothing else.
# 3. README.txt is UTF-8 with a byte-order mark (Notepad on a Japanese
#    Windows reads it as UTF-8, not as Shift-JIS) and CR LF line ends; its
#    Japanese text comes first and its English text after, each with the
#    console commands for Command Prompt and for PowerShell (.\ before the
#    name), what is new in VERSION and the long lengths. Every underline is
#    as wide as the title above it. NEWS.txt holds VERSION's release notes.
#    THIRD-PARTY-NOTICES.txt names GMP's build, every placeholder of its
#    template filled in, and GMP's licences come with it: the LGPL 3, the
#    GPL 3 it adds to, the GPL 2.
# 4. Each program's icon resource, read back from the .exe, holds the form's
#    32 x 32, 16-colour picture (app/nobelune.xpm, pixel for pixel), the
#    drawings of 16 and 24 px (app/nobelune-16.svg, app/nobelune-24.svg) and
#    the drawing app/nobelune.svg at 48 px in 32-bit colour and at 256 px.
set -euo pipefail

make_zip=$1
zip_inputs=$2
version=$3
source_dir=$(realpath "$4")

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

for tool in cmake unzip wrestool icotool rsvg-convert convert compare identify iconv; do
  command -v "$tool" >/dev/null || fail "$tool is missing: scripts/install-deps installs it"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/nobelune-windows-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT

# 1. The zip.
zip=$work/nobelune-$version-windows-x86_64.zip
cmake -DINPUTS="$zip_inputs" -DARCHIVE="$zip" -DSTAGING="$work/staging" -P "$make_zip" \
  >"$work/pack.log" 2>&1 || fail "make_zip.cmake: $(cat "$work/pack.log")"

# 2. Its entries.
folder=nobelune-$version
want=$(printf '%s\n' "$folder/" "$folder/LICENSE-GPL-2.txt" "$folder/LICENSE-GPL-3.txt" \
  "$folder/LICENSE-LGPL-3.txt" "$folder/LICENSE.txt" "$folder/NEWS.txt" "$folder/README.txt" \
  "$folder/THIRD-PARTY-NOTICES.txt" "$folder/nobelune-cli.exe" "$folder/nobelune.exe")
got=$(unzip -Z1 "$zip" | LC_ALL=C sort)
[ "$got" = "$want" ] || fail "the zip holds \"$got\", not \"$want\""
unzip -q "$zip" -d "$work/unpacked"
unpacked=$work/unpacked/$folder

# 3. The texts.
readme=$unpacked/README.txt
[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] \
  || fail "README.txt does not start with UTF-8's byte-order mark: $(head -c 16 "$readme" | od -An -c)"
iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null || fail "README.txt is not UTF-8 throughout"
for text in "$readme" "$unpacked"/NEWS.txt "$unpacked"/LICENSE*.txt "$unpacked/THIRD-PARTY-NOTICES.txt"; do
  bare=$(tr -d '\r' <"$text" | wc -l)
  crlf=$(grep -c $'\r$' "$text" || true)
  [ "$bare" = "$crlf" ] || fail "$(basename "$text"): $crlf of $bare lines end with CR LF"
done
# The text without the mark and the CRs, a line a line.
tail -c +4 "$readme" | tr -d '\r' >"$work/readme"
line_of() {
  grep -n -m1 -F -- "$1" "$work/readme" | cut -d: -f1
}
[ "$(head -1 "$work/readme")" = "Nobelune $version Windows 版（64 ビット）" ] \
  || fail "README.txt's first line is \"$(head -1 "$work/readme")\", not its Japanese title"
japanese=$(line_of "円周率を小数点以下")
english=$(line_of "Nobelune $version for Windows (64-bit)")
[ -n "$japanese" ] && [ -n "$english" ] && ((japanese < english)) \
  || fail "README.txt's Japanese text (line ${japanese:-none}) does not come before its English text (line ${english:-none})"
# Each part names every console command for Command Prompt, and for
# PowerShell with .\ before the program's name.
for part in japanese english; do
  if [ $part = japanese ]; then
    sed -n "1,$((english - 1))p" "$work/readme" >"$work/part"
  else
    sed -n "$english,\$p" "$work/readme" >"$work/part"
  fi
  for command in "10000" "--records" "--bench" "--stress" "--help"; do
    grep -qE "^  nobelune-cli $command( |$)" "$work/part" \
      || fail "README.txt's $part text lacks the Command Prompt line \"nobelune-cli $command\""
    grep -qE "^  \\.\\\\nobelune-cli $command( |$)" "$work/part" \
      || fail "README.txt's $part text lacks the PowerShell line \".\\nobelune-cli $command\""
  done
  grep -q "PowerShell" "$work/part" || fail "README.txt's $part text does not name PowerShell"
  grep -qE '^  1m +1000000$' "$work/part" && grep -qE '^  10m +10000000$' "$work/part" \
    || fail "README.txt's $part text does not list the long lengths 1m ... 10m"
done
# What is new: a new release's read-me says what it brought.
for heading in "この版（$version）の新しい点" "What is new in $version"; do
  grep -qxF -- "$heading" "$work/readme" || fail "README.txt has no heading \"$heading\""
done
# An underline of = or - is as wide as its title, each Japanese character two columns.
previous=
number=0
while IFS= read -r line; do
  number=$((number + 1))
  if [[ $line =~ ^(=+|-+)$ ]]; then
    width=$(printf '%s' "$previous" | LC_ALL=C.UTF-8 wc -L)
    [ "${#line}" = "$width" ] \
      || fail "README.txt line $number: an underline of ${#line} under \"$previous\", $width columns wide"
  fi
  previous=$line
done <"$work/readme"
tr -d '\r' <"$unpacked/NEWS.txt" | grep -q "^Nobelune $version (" || fail "NEWS.txt has no heading for $version"
notices=$(tr -d '\r' <"$unpacked/THIRD-PARTY-NOTICES.txt")
grep -qE "^4\. GMP, the GNU Multiple Precision Arithmetic Library" <<<"$notices" \
  || fail "THIRD-PARTY-NOTICES.txt has no section on GMP"
tr '\n' ' ' <<<"$notices" | grep -qE "source package gmp [0-9]+:[0-9.]+\+dfsg[^ ]* with Debian's patches" \
  || fail "THIRD-PARTY-NOTICES.txt does not name the Debian source of GMP"
! grep -E "@[A-Z_]+@" <<<"$notices" || fail "THIRD-PARTY-NOTICES.txt holds an unfilled placeholder"
for licence in "LGPL-3|GNU LESSER GENERAL PUBLIC LICENSE|Version 3, 29 June 2007" \
  "GPL-3|GNU GENERAL PUBLIC LICENSE|Version 3, 29 June 2007" \
  "GPL-2|GNU GENERAL PUBLIC LICENSE|Version 2, June 1991"; do
  IFS='|' read -r name title edition <<<"$licence"
  text=$(tr -d '\r' <"$unpacked/LICENSE-$name.txt")
  grep -qF "$title" <<<"$text" && grep -qF "$edition" <<<"$text" \
    || fail "LICENSE-$name.txt is not the $title, $edition"
done

# 4. The icons of the programs.
convert "$source_dir/app/nobelune.xpm" "$work/form.png"
drawing_of() {
  case $1 in
  16 | 24) echo "app/nobelune-$1.svg" ;;
  *) echo app/nobelune.svg ;;
  esac
}
sizes=(16 24 48 256)
for size in "${sizes[@]}"; do
  rsvg-convert --width=$size --height=$size --output="$work/drawn-$size.png" "$source_dir/$(drawing_of $size)"
done
for program in nobelune.exe nobelune-cli.exe; do
  icons=$work/icons-$program
  mkdir -p "$icons"
  wrestool -x --type=group_icon --output="$icons/resource.ico" "$unpacked/$program" \
    || fail "$program: no icon resource"
  listed=$(icotool -l "$icons/resource.ico")
  echo "$program: $listed"
  for image in "--width=32 --height=32 --bit-depth=4 --palette-size=16" \
    "--width=16 --height=16 --bit-depth=32" "--width=24 --height=24 --bit-depth=32" \
    "--width=48 --height=48 --bit-depth=32" "--width=256 --height=256 --bit-depth=32"; do
    grep -qF -- "$image" <<<"$listed" || fail "$program's icon has no image $image: $listed"
  done
  icotool -x -o "$icons" "$icons/resource.ico"
  differing=$(compare -metric AE "$icons/resource_1_32x32x4.png" "$work/form.png" null: 2>&1 || true)
  [ "$differing" = 0 ] || fail "$program's 32 x 32, 16-colour image differs from app/nobelune.xpm in $differing pixels"
  for size in "${sizes[@]}"; do
    extracted=$(compgen -G "$icons/resource_*_${size}x${size}x32.png") \
      || fail "$program: icotool extracted no ${size} x $size image: $(ls "$icons")"
    differing=$(compare -metric AE "$extracted" "$work/drawn-$size.png" null: 2>&1 || true)
    [ "$differing" = 0 ] || fail "$program's ${size} x $size image differs from $(drawing_of $size) drawn at $size px in $differing pixels"
  done
done

echo "Windows zip checked in ${SECONDS} s"
