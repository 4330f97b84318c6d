// Pushing a written file out of the system's caches onto the disk.
#pragma once

#include <cstdio>

// Flushes the stream's buffer and asks the system to write the file's data to
// the storage device before returning. Returns false when either step fails.
// The only system-specific call of files/; it belongs with the other run-time
// pieces should they grow a file layer.
bool FlushToDisk(std::FILE* stream);
