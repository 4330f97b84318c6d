#!/usr/bin/env bash
# make package twice, from two copies of the source in two different folders,
# gives the same bytes: the .deb, the Windows zip and dist/SHA256SUMS.
#
#   reproducible.sh SOURCE_DIR
#
# 1. The source's files (what git tracks or would add, as they are now) are
#    copied to two folders of different names and depths; each copy becomes a
#    git checkout with one commit, dated as the source's last commit, so the
#    packages take their date from git as in a fresh clone.
# 2. make package runs in each copy, with SOURCE_DATE_EPOCH unset and ccache
#    off, so that every object is compiled again.
# 3. dist/ of both holds the same files with the same bytes; sha256sum -c
#    accepts each dist/SHA256SUMS, which lists every other file of dist/.
# 4. Every file in the .deb and in the zip is dated the commit.
#
# Takes two release builds of both programs for Linux and Windows.
set -euo pipefail

source_dir=$(realpath "$1")

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

for tool in git make cmake cpack dpkg-deb zipinfo sha256sum; do
  command -v "$tool" >/dev/null || fail "$tool is missing: scripts/install-deps installs it"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/nobelune-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
copies=("$work/first/nobelune" "$work/second-build/in/a/deeper/folder/nobelune-src")

# 1. The copies.
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  epoch=$(git -C "$source_dir" log -1 --format=%ct)
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard) >"$work/files"
else
  epoch=$(date -u +%s)
  (cd "$source_dir" && find . -path ./build -prune -o -path ./dist -prune -o -type f -print0) >"$work/files"
fi
for copy in "${copies[@]}"; do
  mkdir -p "$copy"
  # Files deleted in the working tree but still tracked are skipped.
  (cd "$source_dir" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) \
    <"$work/files" | (cd "$source_dir" && tar --null -T - -cf -) | tar -xf - -C "$copy"
  (cd "$copy" && git init -q && git add -A &&
    GIT_AUTHOR_DATE=@$epoch GIT_COMMITTER_DATE=@$epoch \
      git -c user.name=reproducible -c user.email=reproducible@invalid commit -q -m build) \
    || fail "cannot make a git checkout of the copy $copy"
done
echo "copied $(tr -cd '\0' <"$work/files" | wc -c) files twice, dated $(date -u -d @"$epoch" '+%F %T') UTC"

# 2. Two builds.
for i in "${!copies[@]}"; do
  copy=${copies[$i]}
  start=$SECONDS
  echo "build $((i + 1)) of 2 in $copy ..."
  (cd "$copy" && env -u SOURCE_DATE_EPOCH CCACHE_DISABLE=1 make package) >"$work/build$i.log" 2>&1 \
    || fail "make package in $copy: $(tail -40 "$work/build$i.log")"
  echo "build $((i + 1)) took $((SECONDS - start)) s"
done

# 3. The same files, the same bytes, and checksums that check.
first=${copies[0]}/dist
second=${copies[1]}/dist
(cd "$first" && ls) >"$work/first.list"
(cd "$second" && ls) >"$work/second.list"
diff "$work/first.list" "$work/second.list" >/dev/null \
  || fail "the builds made different files: $(diff "$work/first.list" "$work/second.list")"
for name in nobelune_*_amd64.deb nobelune-*-windows-x86_64.zip SHA256SUMS; do
  compgen -G "$first/$name" >/dev/null || fail "dist/ lacks $name: $(cat "$work/first.list")"
done
differing=()
while read -r name; do
  cmp -s "$first/$name" "$second/$name" || differing+=("$name")
  echo "$name: $(stat -c %s "$first/$name") bytes"
done <"$work/first.list"
if [ ${#differing[@]} -gt 0 ]; then
  # Which members differ, for the one who looks into it.
  for name in "${differing[@]}"; do
    for i in 0 1; do
      mkdir -p "$work/x$i/$name"
      case $name in
        *.deb) dpkg-deb -R "${copies[$i]}/dist/$name" "$work/x$i/$name" ;;
        *.zip) (cd "$work/x$i/$name" && unzip -q "${copies[$i]}/dist/$name") ;;
        *) cp "${copies[$i]}/dist/$name" "$work/x$i/$name/" ;;
      esac
    done
  done
  fail "the two builds differ in ${differing[*]}: $(diff -rq "$work/x0" "$work/x1" || true)"
fi
for dist in "$first" "$second"; do
  (cd "$dist" && sha256sum --quiet --strict -c SHA256SUMS) || fail "sha256sum -c rejects $dist/SHA256SUMS"
  listed=$(awk '{ print $2 }' "$dist/SHA256SUMS" | sort)
  present=$(grep -vxF SHA256SUMS "$work/first.list" | sort)
  [ "$listed" = "$present" ] || fail "SHA256SUMS lists \"$listed\", dist/ holds \"$present\""
done

# 4. The dates inside.
deb=$(compgen -G "$first/nobelune_*_amd64.deb")
zip=$(compgen -G "$first/nobelune-*-windows-x86_64.zip")
want=$(date -u -d @"$epoch" '+%F %T')
dates=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | awk '{ print $4 " " $5 }' | sort -u)
[ "$dates" = "$want" ] || fail "the .deb's files are dated $dates, not $want"
dates=$(TZ=UTC ar tv "$deb" | awk '{ print $4, $5, $6, $7 }' | sort -u)
[ "$dates" = "$(LC_ALL=C date -u -d @"$epoch" '+%b %-d %H:%M %Y')" ] \
  || fail "the .deb's members are dated $dates"
# Zip stores local time (zipinfo shows it in UTC here) in steps of 2 seconds.
while read -r stamp name; do
  seconds=$(date -u -d "${stamp:0:8} ${stamp:9:2}:${stamp:11:2}:${stamp:13:2}" +%s)
  ((seconds - epoch <= 2 && epoch - seconds <= 2)) \
    || fail "$name in the zip is dated $stamp, not $(date -u -d @"$epoch" '+%Y%m%d.%H%M%S')"
done < <(TZ=UTC zipinfo -T "$zip" | awk '$8 ~ /^[0-9]{8}[.][0-9]{6}$/ { print $8, $9 }')

echo "reproducible in ${SECONDS} s"
