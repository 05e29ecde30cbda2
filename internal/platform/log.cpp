#include "internal/platform/log.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xf]);
        }
    }
    return out;
}

namespace {

thread_local std::string* batch = nullptr;

void writeNow(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to log to: the text is dropped
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

LogBatch::LogBatch() : outermost_(batch == nullptr) {
    if (outermost_) batch = &text_;
}

LogBatch::~LogBatch() {
    if (!outermost_) return;
    batch = nullptr;
    writeNow(text_);
}

void writeOut(std::string_view text) {
    if (batch != nullptr) {
        batch->append(text);
        return;
    }
    // One write(2) per line, past stdio (nothing here prints through it): a line never
    // interleaves with another thread's, and request threads do not queue on the stdio lock.
    writeNow(text);
}

}  // namespace platform
