#pragma once
// Diagnostic lines on standard output. Each line goes out in one write and is flushed at once,
// so that lines of concurrent requests neither interleave nor wait in a buffer.
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace platform {

void writeOut(std::string_view text);

// While one lives, what this thread writes out is kept and goes out in one write when it ends,
// in the order written: a page that logs a dozen lines makes one system call instead of a dozen.
// Other threads' lines are not held up. Nested ones add to the outermost.
class LogBatch {
  public:
    LogBatch();
    ~LogBatch();
    LogBatch(const LogBatch&) = delete;
    LogBatch& operator=(const LogBatch&) = delete;

  private:
    std::string text_;
    bool outermost_;
};

// The text with every control character (below 0x20, and 0x7f) written as an escape: \n, \r,
// \t, or \xHH. Logged values carry visitor text and outside answers; a raw line feed in one
// would forge a line of its own, an escape sequence would recolour or clear the terminal.
std::string escapeControls(std::string_view text);

namespace detail {

template <class T>
decltype(auto) loggable(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return escapeControls(value);
    else
        return (value);
}

}  // namespace detail

// One line from a literal format; every text value in it is written through escapeControls.
template <class... Args>
void logLine(fmt::format_string<Args...> format, Args&&... args) {
    std::string line =
        fmt::vformat(fmt::string_view(format), fmt::make_format_args(detail::loggable(args)...));
    line.push_back('\n');
    writeOut(line);
}

}  // namespace platform
