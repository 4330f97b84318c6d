// The processors as the system numbers them and the pinning of a thread: a
// thread pinned to each processor in turn runs there, as the system's own
// affinity and its current processor say, and a pin the system refuses
// leaves the thread where it could run before.
#include "system/machine_facts.h"
#include "system/processor_affinity.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#endif

namespace {

// The processors the calling thread may run on, read from the system
// directly (not through the unit).
std::set<int> ThreadAffinity()
{
    std::set<int> processors;
#if defined(_WIN32)
    // One group: the mask of the thread, which SetThreadAffinityMask returns
    // when it sets it again.
    GROUP_AFFINITY affinity {};
    if (GetThreadGroupAffinity(GetCurrentThread(), &affinity)) {
        int first = 0;
        for (WORD group = 0; group < affinity.Group; ++group)
            first += static_cast<int>(GetActiveProcessorCount(group));
        for (int bit = 0; bit < 64; ++bit) {
            if ((affinity.Mask >> bit) & 1)
                processors.insert(first + bit);
        }
    }
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                processors.insert(cpu);
        }
    }
#endif
    return processors;
}

// Runs `body` on a thread of its own, so that the test's thread keeps its
// processors.
template <typename Body> void OnNewThread(Body body)
{
    std::thread thread(body);
    thread.join();
}

TEST(ProcessorAffinityTest, TheAllowedProcessorsAreTheLogicalProcessors)
{
    const std::vector<int> processors = AllowedProcessors();
    ASSERT_FALSE(processors.empty());
    EXPECT_TRUE(std::is_sorted(processors.begin(), processors.end()));
    EXPECT_EQ(std::adjacent_find(processors.begin(), processors.end()), processors.end());
    EXPECT_GE(processors.front(), 0);
    EXPECT_EQ(static_cast<int>(processors.size()), LogicalProcessorCount());
    const std::set<int> affinity = ThreadAffinity();
    EXPECT_EQ(std::set<int>(processors.begin(), processors.end()), affinity);
}

TEST(ProcessorAffinityTest, APinnedThreadRunsOnItsProcessorOnly)
{
    for (const int processor : AllowedProcessors()) {
        SCOPED_TRACE("processor " + std::to_string(processor));
        OnNewThread([processor] {
            ASSERT_TRUE(PinCurrentThread(processor));
            EXPECT_EQ(ThreadAffinity(), std::set<int> { processor });
            // Read more than once: a thread that had not moved yet, or moved
            // away, would show another processor on some reading.
            for (int reading = 0; reading < 3; ++reading) {
                EXPECT_EQ(CurrentProcessor(), processor);
                std::this_thread::yield();
            }
        });
    }
}

TEST(ProcessorAffinityTest, ARefusedPinLeavesTheThreadWhereItCouldRun)
{
    const std::vector<int> processors = AllowedProcessors();
    const std::set<int> allowed(processors.begin(), processors.end());
    // None of them names a processor of any machine this runs on.
    for (const int processor : { -1, 4095, 100000, 1 << 30 }) {
        SCOPED_TRACE("processor " + std::to_string(processor));
        OnNewThread([&] {
            const std::set<int> before = ThreadAffinity();
            EXPECT_FALSE(PinCurrentThread(processor));
            EXPECT_EQ(ThreadAffinity(), before);
            EXPECT_EQ(allowed.count(CurrentProcessor()), 1u) << CurrentProcessor();
        });
    }
}

} // namespace
