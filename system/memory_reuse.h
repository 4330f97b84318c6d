// How the process's allocator hands freed memory back to the system.
#pragma once

// Keeps the memory the process frees for its next allocations, and takes
// blocks of up to 32 MiB from that same pool, instead of handing memory back
// to the system as soon as a few hundred kilobytes are free. A calculation
// frees its working memory right before it writes its files: handing it back
// after a second thread has run made the other processor drop the mappings
// too, and cost a run of nobelune-cli at 100,000 decimals about a millisecond
// (0.9 ms of 55). The process's peak stays what it was; the memory goes back
// when the process ends. Where the allocator has no such settings (Windows),
// nothing changes.
void KeepFreedMemoryForReuse();
