#include "system/memory_reuse.h"

// Any C library header says whether this is glibc.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // The largest mmap threshold glibc takes on 64-bit systems; above it a
    // block still gets a mapping of its own. Free memory at the top of the
    // heap is kept up to the trim threshold.
    constexpr int Largest = 32 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, Largest);
    mallopt(M_TRIM_THRESHOLD, 4 * Largest);
#endif
}
