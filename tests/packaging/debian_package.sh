#!/usr/bin/env bash
# The Debian package of a build folder, as a user and Debian's tools see it.
#
#   debian_package.sh BUILD_DIR VERSION PI_PROGRAM RELIABILITY_LIB SOURCE_DIR
#
# 1. CPack builds nobelune_VERSION_amd64.deb from BUILD_DIR.
# 2. Its control fields: name, version, architecture, the libraries that
#    dpkg-shlibdeps found, the Qt platform plugins and the Japanese fonts.
# 3. Its file list holds the programs, the desktop entry, the icons, the
#    AppStream metadata, the manual pages, the copyright file and the changelog.
# 4. Extracted with dpkg -x, its nobelune-cli links the shared C++ library,
#    each shared library the programs need is of a package in Depends,
#    and 10000 writes the digits that PI_PROGRAM prints; --version names the
#    changelog's newest release, every text that names a version names
#    VERSION, the AppStream metadata lists the changelog's releases, and the
#    manual pages' one-line summaries are what whatis shows.
# 5. The hicolor icons: 16 to 256 px and the scalable drawing, each PNG of
#    its size. The 16 and 24 px are their own drawings (SOURCE_DIR's
#    app/nobelune-16.svg and app/nobelune-24.svg) on the pixel grid; from
#    32 px up each is drawn at its size (not an enlargement) and the same
#    picture as the others.
# 6. Launched from its desktop entry as a menu does (gio launch), from /, the
#    program starts in the home folder (a stand-in nobelune reports where).
# 7. lintian reports no error; desktop-file-validate and appstreamcli
#    validate-tree pass on the extracted files.
#
# Needs no display, no network and no standard input; installs nothing.
set -euo pipefail

build=$(realpath "$1")
version=$2
pi_program=$3
lib=$4
source_dir=$(realpath "$5")

work=$(mktemp -d "${TMPDIR:-/tmp}/nobelune-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

for tool in cpack dpkg-deb lintian desktop-file-validate appstreamcli convert compare identify gio \
  readelf lexgrog rsvg-convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing: scripts/install-deps installs it"
done

# 1. The package.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 \
  || fail "cpack: $(cat "$work/cpack.log")"
deb=$work/cpack/nobelune_${version}_amd64.deb
[ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$work/cpack")"
echo "built $(basename "$deb"), $(stat -c %s "$deb") bytes, after ${SECONDS} s"

# 2. Control fields.
expected_fields=(
  "Package nobelune"
  "Version $version"
  "Architecture amd64"
  "Section math"
)
for entry in "${expected_fields[@]}"; do
  read -r name want <<<"$entry"
  got=$(dpkg-deb --field "$deb" "$name")
  [ "$got" = "$want" ] || fail "control field $name is \"$got\", not \"$want\""
done
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
# Names alone, one a line: "libc6 (>= 2.34), qt6-qpa-plugins" -> libc6, qt6-qpa-plugins.
dependency_names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
for name in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 \
  qt6-qpa-plugins fonts-ipafont-gothic fonts-ipafont-mincho; do
  grep -qxF "$name" <<<"$dependency_names" || fail "Depends lacks $name: $depends"
done
# A version bound on Qt comes from dpkg-shlibdeps, never from a typed list.
grep -qE '(^|, )libqt6widgets6 \(>= [0-9]' <<<"$depends" \
  || fail "Depends has no version bound from dpkg-shlibdeps for libqt6widgets6: $depends"

# 3. File list.
dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/files"
appstream_id=example.nobelune.Nobelune
expected_files=(
  /usr/bin/nobelune
  /usr/bin/nobelune-cli
  /usr/share/applications/nobelune.desktop
  /usr/share/icons/hicolor/16x16/apps/nobelune.png
  /usr/share/icons/hicolor/24x24/apps/nobelune.png
  /usr/share/icons/hicolor/32x32/apps/nobelune.png
  /usr/share/icons/hicolor/48x48/apps/nobelune.png
  /usr/share/icons/hicolor/64x64/apps/nobelune.png
  /usr/share/icons/hicolor/128x128/apps/nobelune.png
  /usr/share/icons/hicolor/256x256/apps/nobelune.png
  /usr/share/icons/hicolor/scalable/apps/nobelune.svg
  /usr/share/metainfo/$appstream_id.metainfo.xml
  /usr/share/man/man1/nobelune.1.gz
  /usr/share/man/man1/nobelune-cli.1.gz
  /usr/share/doc/nobelune/copyright
  /usr/share/doc/nobelune/changelog.gz
)
for file in "${expected_files[@]}"; do
  grep -qxF "$file" "$work/files" || fail "the package lacks $file; it holds: $(cat "$work/files")"
done
outside=$(grep -vE '^/usr/(|bin/.*|share/.*)$' "$work/files" || true)
[ -z "$outside" ] || fail "the package holds files outside /usr/bin and /usr/share: $outside"

# 4. The extracted programs and texts.
root=$work/root
dpkg -x "$deb" "$root"
# shellcheck source=../app/reliability/lib.sh
source "$lib"
begin_test "$root/usr/bin/nobelune-cli" "$pi_program"
trap 'cleanup_scratch; rm -rf "$work"' EXIT

# Debian's programs use the system's C++ library, so that its fixes reach them.
for program in nobelune nobelune-cli; do
  readelf -d "$root/usr/bin/$program" | grep -qF '[libstdc++.so.6]' \
    || fail "/usr/bin/$program does not link the shared libstdc++.so.6: $(readelf -d "$root/usr/bin/$program" | grep NEEDED)"
done
# Every shared library a program needs (GMP's libgmp.so.10 among them, once
# the programs link it) comes from a package that Depends names.
for program in nobelune nobelune-cli; do
  for soname in $(readelf -d "$root/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
    owner=$(dpkg -S "/usr/lib/x86_64-linux-gnu/$soname" 2>/dev/null || dpkg -S "/lib/x86_64-linux-gnu/$soname" 2>/dev/null) \
      || fail "no installed package holds $soname, which /usr/bin/$program needs"
    owner=${owner%%:*}
    grep -qxF "$owner" <<<"$dependency_names" \
      || fail "/usr/bin/$program needs $soname of $owner, which Depends lacks: $depends"
  done
done

dir=$(new_dir)
run_cli "$dir" 10000
expect_status 0 "nobelune-cli 10000 from the package"
expect_finished "nobelune-cli 10000 from the package"
check_pi_dat "$dir/pi.dat"

run_cli "$dir" --version
expect_status 0 "nobelune-cli --version"
[ "$OUT" = "nobelune-cli $version" ] || fail "nobelune-cli --version says \"$OUT\""

# The changelog's releases, newest first, and those of the AppStream metadata.
changelog=$root/usr/share/doc/nobelune/changelog.gz
newest=$(zcat "$changelog" | sed -n '1s/^nobelune (\([^)]*\)) unstable; urgency=medium$/\1/p')
[ "$OUT" = "nobelune-cli $newest" ] \
  || fail "nobelune-cli --version says \"$OUT\", the changelog's newest entry is \"$newest\": $(zcat "$changelog" | head -3)"
logged=$(zcat "$changelog" | sed -n 's/^nobelune (\([^)]*\)) .*/\1/p')
listed=$(grep -o '<release version="[^"]*"' "$root/usr/share/metainfo/$appstream_id.metainfo.xml" | cut -d'"' -f2)
[ "$(wc -l <<<"$logged")" -ge 2 ] || fail "the changelog has one release only: $logged"
[ "$logged" = "$listed" ] || fail "the changelog's releases \"$logged\" are not the AppStream releases \"$listed\""
zcat "$changelog" | awk -v file="$changelog" \
  '/^  / && length > 80 { print file ": line " NR " has " length " characters"; bad = 1 } END { exit bad }' >&2 \
  || fail "the changelog has entry lines longer than 80 characters"

# What whatis and apropos show of each manual page: the name and its summary,
# no comma read as a list of names.
man=$root/usr/share/man/man1
expected_summaries=(
  "nobelune.1.gz|nobelune - compute 10000 to 100000 decimals of pi and time the run"
  "nobelune-cli.1.gz|nobelune-cli - compute 10000 to 500000000 decimals of pi in a terminal and time the run"
)
for entry in "${expected_summaries[@]}"; do
  page=${entry%%|*}
  want=${entry#*|}
  got=$(lexgrog "$man/$page" | sed 's/^[^:]*: "\(.*\)"$/\1/')
  [ "$got" = "$want" ] || fail "whatis reads $page as \"$got\", not \"$want\""
done

# Each installed text and a line it must hold.
expected_texts=(
  "/usr/share/metainfo/$appstream_id.metainfo.xml|<release version=\"$version\" "
  "/usr/share/man/man1/nobelune.1.gz|\"Nobelune $version\""
  "/usr/share/man/man1/nobelune-cli.1.gz|\"Nobelune $version\""
  "/usr/share/doc/nobelune/changelog.gz|nobelune ($version) unstable; urgency=medium"
  "/usr/share/doc/nobelune/copyright|License: Expat"
  "/usr/share/doc/nobelune/copyright| Permission is hereby granted, free of charge, to any person obtaining a copy"
  "/usr/share/doc/nobelune/copyright| version 3 or later with the GCC Runtime Library Exception 3.1"
  "/usr/share/doc/nobelune/copyright| shared library of its package libgmp10. GMP is under the GNU Lesser General"
)
for entry in "${expected_texts[@]}"; do
  file=${entry%%|*}
  text=${entry#*|}
  zcat -f "$root$file" | grep -qF -- "$text" || fail "$file does not hold \"$text\""
done

# 5. Icons. Each PNG is of its size. The large drawing scaled down to 16 or
# 24 px would blur its edges and dots: those two sizes are the drawings made
# for them, with no pixel half transparent (their edges, corners included, lie
# on the pixel grid). From 32 px up each is drawn at its size: an enlargement
# of the form's 16-colour picture has as few colours as it, a drawing smooths
# its edges in many more. Scaled to 16 x 16, each is the largest one scaled
# so, within a small error, so that every size shows the same picture.
icons=$root/usr/share/icons/hicolor
identify "$icons/scalable/apps/nobelune.svg" >/dev/null 2>&1 \
  || fail "the scalable icon cannot be read: $(head -c 200 "$icons/scalable/apps/nobelune.svg")"
convert "$icons/256x256/apps/nobelune.png" -background navy -flatten -resize 16x16 "$work/reference.png"
for size in 16 24 32 48 64 128 256; do
  icon=$icons/${size}x$size/apps/nobelune.png
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x$size" ] \
    || fail "$icon is $(identify -format '%wx%h' "$icon")"
  if [ -f "$source_dir/app/nobelune-$size.svg" ]; then
    rsvg-convert --width=$size --height=$size --output="$work/drawn.png" "$source_dir/app/nobelune-$size.svg"
    differing=$(compare -metric AE "$icon" "$work/drawn.png" null: 2>&1 || true)
    [ "$differing" = 0 ] \
      || fail "the ${size} x $size icon differs from app/nobelune-$size.svg drawn at $size px in $differing pixels"
    blended=$(convert "$icon" -alpha extract -fx 'u > 0 && u < 1' -format '%[fx:round(mean * w * h)]' info:)
    [ "$blended" = 0 ] || fail "the ${size} x $size icon has $blended half-transparent pixels: not drawn on its pixel grid"
    continue
  fi
  colours=$(identify -format '%k' "$icon")
  ((colours > 32)) || fail "the ${size} x $size icon has $colours colours: enlarged, not drawn at its size"
  convert "$icon" -background navy -flatten -resize 16x16 "$work/scaled.png"
  error=$(compare -metric RMSE "$work/scaled.png" "$work/reference.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
  awk -v e="$error" 'BEGIN { exit !(e < 0.1) }' \
    || fail "the ${size} x $size icon scaled to 16 x 16 differs from the 256 x 256 one by $error (RMSE)"
done

# 6. The desktop entry's working folder.
mkdir -p "$work/stand-in" "$work/home"
printf '#!/bin/sh\npwd >"$NOBELUNE_STARTED_IN.tmp" && mv "$NOBELUNE_STARTED_IN.tmp" "$NOBELUNE_STARTED_IN"\n' \
  >"$work/stand-in/nobelune"
chmod +x "$work/stand-in/nobelune"
(cd / && HOME=$work/home PATH=$work/stand-in:$PATH NOBELUNE_STARTED_IN=$work/started-in \
  gio launch "$root/usr/share/applications/nobelune.desktop" </dev/null) \
  || fail "gio launch cannot start the desktop entry"
for ((i = 0; i < 300; i++)); do
  [ -e "$work/started-in" ] && break
  sleep 0.1
done
[ "$(cat "$work/started-in" 2>/dev/null)" = "$work/home" ] \
  || fail "started from the desktop entry, nobelune runs in \"$(cat "$work/started-in" 2>/dev/null)\", not in the home folder $work/home"

# 7. Debian's and freedesktop.org's checkers.
lintian_status=0
lintian --fail-on error --display-info "$deb" >"$work/lintian" 2>&1 || lintian_status=$?
echo "lintian ($lintian_status):"
cat "$work/lintian"
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors"

desktop-file-validate "$root/usr/share/applications/nobelune.desktop" \
  || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejects the installed metadata"

echo "package checked in ${SECONDS} s"
