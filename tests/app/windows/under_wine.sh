#!/usr/bin/env bash
# Runs one of the reliability scripts of nobelune-cli (tests/app/reliability)
# on the Windows build: the script starts, in place of nobelune-cli, a small
# launcher that runs PROGRAM.exe under Wine with the same arguments, in the
# same folder, with the same environment.
#
#   under_wine.sh WINE_RUN PREFIX WINE64 PROGRAM.exe SCRIPT PI_PROGRAM CASE
set -euo pipefail
wine_run=$(realpath "$1")
prefix=$2
wine64=$3
program=$(realpath "$4")
script=$5
pi_program=$6
case_name=$7

work=$(mktemp -d "${TMPDIR:-/tmp}/nobelune-under-wine.XXXXXX")
trap 'rm -rf "$work"' EXIT
launcher=$work/nobelune-cli
printf '#!/usr/bin/env bash\nexec %q %q %q %q "$@"\n' "$wine_run" "$prefix" "$wine64" "$program" \
    >"$launcher"
chmod +x "$launcher"
# The prefix is made (once, 15-20 s) before any run is timed or started at once.
"$launcher" --version >/dev/null
bash "$script" "$launcher" "$pi_program" "$case_name"
