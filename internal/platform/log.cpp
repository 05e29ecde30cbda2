#include "internal/platform/log.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

void writeOut(std::string_view text) {
    // One write(2) per line, past stdio (nothing here prints through it): a line never
    // interleaves with another thread's, and request threads do not queue on the stdio lock.
    while (!text.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to log to: the line is dropped
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace platform
