/*
 * Drains the stdio buffer, then syncs the descriptor beneath it.
 */
#include "files/flush_to_disk.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

bool FlushToDisk(std::FILE* stream)
{
    // Comes first because the sync misses bytes still buffered here.
    if (std::fflush(stream) != 0)
        return false;
#if defined(_WIN32)
    return _commit(_fileno(stream)) == 0;
#else
    return fsync(fileno(stream)) == 0;
#endif
}
