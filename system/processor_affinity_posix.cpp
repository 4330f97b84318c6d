// Processors on Linux: the scheduler's CPU sets, sized for as many CPUs as
// the kernel knows (a cpu_set_t holds 1,024), and sched_getcpu.
#include "system/processor_affinity.h"

#include <pthread.h>
#include <sched.h>

namespace {

// A CPU set of the size the kernel takes; freed with the object.
class CpuSet {
public:
    explicit CpuSet(int cpus)
        : cpus_(cpus)
        , set_(CPU_ALLOC(cpus))
    {
        if (set_ != nullptr)
            CPU_ZERO_S(Bytes(), set_);
    }
    ~CpuSet() { CPU_FREE(set_); }
    CpuSet(const CpuSet&) = delete;
    CpuSet& operator=(const CpuSet&) = delete;

    bool Allocated() const { return set_ != nullptr; }
    int Cpus() const { return cpus_; }
    std::size_t Bytes() const { return CPU_ALLOC_SIZE(cpus_); }
    cpu_set_t* Set() const { return set_; }

private:
    int cpus_;
    cpu_set_t* set_;
};

// The largest number of CPUs a set is grown to: beyond every machine Linux runs on.
constexpr int MaxCpus = 1 << 16;

} // namespace

std::vector<int> AllowedProcessors()
{
    // sched_getaffinity fails with EINVAL while the set is smaller than the
    // kernel's own: grow it until the kernel takes it.
    for (int cpus = 1024; cpus <= MaxCpus; cpus *= 2) {
        const CpuSet set(cpus);
        if (!set.Allocated())
            break;
        if (sched_getaffinity(0, set.Bytes(), set.Set()) != 0)
            continue;
        std::vector<int> processors;
        for (int cpu = 0; cpu < set.Cpus(); ++cpu) {
            if (CPU_ISSET_S(cpu, set.Bytes(), set.Set()))
                processors.push_back(cpu);
        }
        if (!processors.empty())
            return processors;
        break;
    }
    return { 0 };
}

bool PinCurrentThread(int processor)
{
    if (processor < 0 || processor >= MaxCpus)
        return false;
    const CpuSet set(processor + 1);
    if (!set.Allocated())
        return false;
    CPU_SET_S(processor, set.Bytes(), set.Set());
    return pthread_setaffinity_np(pthread_self(), set.Bytes(), set.Set()) == 0;
}

int CurrentProcessor()
{
    const int cpu = sched_getcpu();
    return cpu >= 0 ? cpu : -1;
}
