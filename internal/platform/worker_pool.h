#pragma once
// Reusable threads for work that a request fans out (such as fetching several charts at once).
// The pool grows whenever every thread is busy, so a task never waits for another request's
// work, and threads that stay idle for a while end. Starting and ending a thread per task would
// cost more than the work itself under load.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

class WorkerPool {
  public:
    explicit WorkerPool(std::chrono::seconds idleLife = std::chrono::seconds(60))
        : idleLife_(idleLife) {}
    WorkerPool(const WorkerPool&) = delete;

    // The process-wide pool; never destroyed, as its threads may outlive main's return.
    static WorkerPool& shared();

    // Runs the task on an idle thread, or on a new one when none is idle.
    void run(std::function<void()> task);

    // Runs count tasks work(i) for i in [0, count) with at most `parallel` at a time, the
    // calling thread taking part, and returns when all are done.
    void forEach(std::size_t count, std::size_t parallel,
                 const std::function<void(std::size_t)>& work);

  private:
    void worker();

    std::chrono::seconds idleLife_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::size_t idle_ = 0;
};

}  // namespace platform
