// The logical processors by the numbers the system gives them, and the
// binding of a thread to one of them: what lets --bench and --stress run one
// evaluation on each processor and say which processor a result came from.
#pragma once

#include <vector>

// The logical processors this process may run on, by the system's numbers,
// in increasing order. Linux: the CPU numbers of the scheduler's set, those
// of /proc/cpuinfo, top and taskset. Windows: the processors of every group
// numbered one after the other, group 0 first; with one group (at most 64
// processors) those of the process's affinity mask, the numbers Task Manager
// shows. Never empty: { 0 } when the system does not say.
std::vector<int> AllowedProcessors();

// Binds the calling thread to `processor` (one of AllowedProcessors) alone.
// False when the system refuses, or has no such processor: the thread then
// runs where it ran before, which is not an error.
bool PinCurrentThread(int processor);

// The processor the calling thread runs on at this moment, by the same
// numbers; -1 when the system does not say.
int CurrentProcessor();
