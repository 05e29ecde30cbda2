/*
 * Runs tasks from one queue on detached threads, with one mutex guarding the queue and the idle
 * count. A new task wakes a waiting thread or starts another. The parallel loop builds on this:
 * caller and helpers draw indexes from one atomic counter.
 */
#include "internal/platform/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace platform {

WorkerPool& WorkerPool::shared() {
    static WorkerPool* pool = new WorkerPool();
    return *pool;
}

void WorkerPool::run(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    tasks_.push_back(std::move(task));
    // The queue already includes this task, and a woken thread counts as idle until it retakes the
    // lock, so one idle thread is not counted on for two tasks.
    if (idle_ >= tasks_.size()) {
        wake_.notify_one();
        return;
    }
    lock.unlock();
    try {
        std::thread([this] { worker(); }).detach();
    } catch (const std::system_error&) {
        // No thread could be started: the task waits for one that becomes idle.
    }
}

void WorkerPool::worker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        bool got = wake_.wait_for(lock, idleLife_, [this] { return !tasks_.empty(); });
        --idle_;
        if (!got) return;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

void WorkerPool::forEach(std::size_t count, std::size_t parallel,
                         const std::function<void(std::size_t)>& work) {
    if (count == 0) return;
    std::atomic<std::size_t> next{0};
    std::mutex doneMutex;
    std::condition_variable doneCv;
    std::size_t running = 0;
    auto drain = [&] {
        for (std::size_t i = next++; i < count; i = next++) work(i);
    };
    // The caller is one of the workers: parallel 8 and count 3 give 2 helpers, parallel 0 gives
    // none.
    const std::size_t helpers = std::min(std::max<std::size_t>(parallel, 1), count) - 1;
    running = helpers;
    for (std::size_t h = 0; h < helpers; ++h)
        run([&] {
            drain();
            std::lock_guard lock(doneMutex);
            // Signalled under the lock, since the caller's locals end once it sees zero.
            if (--running == 0) doneCv.notify_all();
        });
    drain();
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return running == 0; });
}

}  // namespace platform
