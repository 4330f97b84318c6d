// Threads kept for the evaluations of a program, so that each evaluation does
// not start and end its own: starting and ending a thread costs a sizeable
// part of a short evaluation on many threads (docs/performance.md). Between
// runs the threads wait, blocked, and take no processor time.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerThreads {
public:
    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    // Ends the threads; no run may be under way.
    ~WorkerThreads();

    // Runs job(0) on the calling thread and job(1) ... job(count - 1) on
    // threads of its own, starting those it does not have yet, and returns
    // once all have returned. A thread that the system refuses is not
    // started: its index is not run, and `count` is still tried the next
    // time. One run at a time, but a run of one (count 1 or less) only calls
    // job(0) and touches nothing else, so that such runs may run at once.
    void Run(int count, const std::function<void(int)>& job);

    // The threads started so far (beside the calling one).
    int Started() const;

private:
    void Serve(int index);

    mutable std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0;
    int running_ = 0;
    unsigned run_ = 0;
    bool ending_ = false;
};
