#!/usr/bin/env bash
# Each Windows program is one file that runs on a clean Windows: it imports
# no DLL beyond the system's own (the C++ run-time, libgcc and the threads
# library are linked in).
#
#   imports_test.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift

# What every 64-bit Windows 10 and 11 has: its DLLs, and the API set that
# WaitOnAddress and WakeByAddressAll come from (the waits of the evaluation's
# threads), which the loader of Windows 8 and later maps to kernelbase.dll.
system_dlls=" kernel32.dll user32.dll gdi32.dll msvcrt.dll advapi32.dll shell32.dll comctl32.dll "
system_dlls+="api-ms-win-core-synch-l1-2-0.dll "

status=0
for program in "$@"; do
    mapfile -t dlls < <("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
    ((${#dlls[@]} > 0)) || { echo "FAIL: $program: no import table read" >&2; status=1; continue; }
    for dll in "${dlls[@]}"; do
        if [[ $system_dlls != *" $dll "* ]]; then
            echo "FAIL: $program imports $dll, which Windows does not bring" >&2
            status=1
        fi
    done
    echo "$(basename "$program"): ${dlls[*]}"
done
exit $status
