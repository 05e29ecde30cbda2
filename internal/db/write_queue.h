#pragma once
// The writers of this process take turns in the order they arrive. The engine lets one writer
// in at a time and makes the others poll with growing sleeps, so under a stream of large writes
// a small one could keep losing the race until its busy time-out ran out ("database is
// locked"). Queued here, each write waits only for the writes that came before it.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace db {

class WriteQueue {
  public:
    // Held while a write runs; the next in line goes once it is released.
    class [[nodiscard]] Turn {
      public:
        explicit Turn(WriteQueue& queue) : queue_(&queue) {}
        Turn(Turn&& other) noexcept : queue_(other.queue_) { other.queue_ = nullptr; }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() {
            if (queue_) queue_->release();
        }

      private:
        WriteQueue* queue_;
    };

    // Waits until every turn asked for earlier has been released.
    Turn wait() {
        std::unique_lock lock(mutex_);
        const std::uint64_t ticket = next_++;
        turnChanged_.wait(lock, [&] { return serving_ == ticket; });
        return Turn(*this);
    }

  private:
    void release() {
        {
            std::lock_guard lock(mutex_);
            ++serving_;
        }
        turnChanged_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable turnChanged_;
    std::uint64_t next_ = 0;     // the ticket of the next writer to arrive
    std::uint64_t serving_ = 0;  // the ticket whose turn it is
};

}  // namespace db
