#pragma once
// The bytes of answers that have been made but not yet sent. A client that never reads holds its
// answer until the write time-out; four hundred such clients asking for a large page each would
// hold gigabytes. An answer is let out only while the answers waiting to be sent stay within a
// total; a small page always goes, so that a few held large ones do not lock everyone else out.
#include <cstddef>
#include <mutex>
#include <optional>

namespace http {

class UnsentAnswers {
  public:
    // `total` for all answers together, `perAnswer` for one (a connection sends one at a time);
    // answers up to `alwaysLetOut` are counted but never refused.
    UnsentAnswers(std::size_t total, std::size_t perAnswer, std::size_t alwaysLetOut)
        : total_(total), perAnswer_(perAnswer), alwaysLetOut_(alwaysLetOut) {}

    // Counts an answer's bytes until it is sent (or given up on).
    class [[nodiscard]] Hold {
      public:
        Hold(UnsentAnswers& owner, std::size_t bytes) : owner_(&owner), bytes_(bytes) {}
        Hold(Hold&& other) noexcept : owner_(other.owner_), bytes_(other.bytes_) {
            other.owner_ = nullptr;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() {
            if (owner_) owner_->giveBack(bytes_);
        }

      private:
        UnsentAnswers* owner_;
        std::size_t bytes_;
    };

    // Nothing when the answer is larger than one may be, or would take the unsent bytes beyond
    // the total.
    std::optional<Hold> hold(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        if (bytes > alwaysLetOut_ && (bytes > perAnswer_ || held_ + bytes > total_))
            return std::nullopt;
        held_ += bytes;
        return Hold(*this, bytes);
    }

  private:
    void giveBack(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }

    std::size_t total_, perAnswer_, alwaysLetOut_;
    std::mutex mutex_;
    std::size_t held_ = 0;
};

}  // namespace http
