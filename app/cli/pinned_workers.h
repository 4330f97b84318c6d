// The workers of --bench's throughput and of --stress: one thread per
// worker, each pinned to its processor where the system allows, all starting
// at one moment together with the thread that made them.
#pragma once

#include "app/cli/run_surroundings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// What a worker is told when it starts.
struct PinnedWorker {
    int index; // 0-based
    int processor; // the system's number, -1 when none
    bool pinned; // it runs pinned to `processor`
    std::chrono::steady_clock::time_point start; // the moment all started
};

class PinnedWorkers {
public:
    // Starts `count` workers on `placement` (which must outlive them) and
    // returns once every one has pinned itself and they have started
    // `work`, or at once when the system refuses a thread (a memory or
    // thread limit): then none runs `work`.
    PinnedWorkers(const ProcessorPlacement& placement, int count,
        std::function<void(const PinnedWorker&)> work);
    // Waits for the workers to end.
    ~PinnedWorkers();
    PinnedWorkers(const PinnedWorkers&) = delete;
    PinnedWorkers& operator=(const PinnedWorkers&) = delete;

    // The system refused a thread.
    bool Refused() const { return refused_; }
    // The workers pinned to their processor.
    int Pinned() const { return pinned_.load(); }
    // The moment all started.
    std::chrono::steady_clock::time_point Start() const { return start_; }
    // Waits for the workers to end.
    void Join();

private:
    // Waits until the workers and the thread that made them have all
    // arrived (the last one starts the clock). A mutex and a condition
    // rather than std::barrier, whose waits on the Windows run-time library
    // spin and can miss their wake-up.
    void Arrive();
    void Run(int index);

    const ProcessorPlacement& placement_;
    const std::function<void(const PinnedWorker&)> work_;
    std::atomic<int> pinned_ { 0 };
    std::mutex mutex_;
    std::condition_variable started_;
    int arriving_; // those yet to arrive, under mutex_
    bool refused_ = false; // written before the start, read after it
    std::chrono::steady_clock::time_point start_; // set when the last one arrives
    std::vector<std::thread> threads_;
};
