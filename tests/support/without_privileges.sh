#!/usr/bin/env bash
# Runs a command without the capabilities that let root past file
# permissions, so that a test of permissions checks them whoever runs it:
#
#   without_privileges.sh PROGRAM [ARGUMENTS...]
#
# As root (CI runs as root) the command runs through setpriv with those
# capabilities gone from its bounding and inheritable sets, so that the
# program, still user 0 and owning its files, meets the permission bits as
# any user does. A user who holds none of them runs the command as it is.
set -euo pipefail

# Reading, writing and searching past the permission bits, acting as the
# owner of any file, and changing owners or set-id bits.
capabilities=dac_override,dac_read_search,fowner,fsetid,chown
mask=0x1f # their bits: chown 0, dac_override 1, dac_read_search 2, fowner 3, fsetid 4

effective=$(awk '/^CapEff:/ { print $2 }' /proc/self/status)
if (((0x$effective & mask) == 0)); then
  exec "$@"
fi
command -v setpriv >/dev/null || {
  echo "without_privileges.sh: setpriv (util-linux) is missing" >&2
  exit 1
}
drop=-${capabilities//,/,-}
exec setpriv --bounding-set="$drop" --inh-caps="$drop" -- "$@"
