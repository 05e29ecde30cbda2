#pragma once
// Diagnostic lines on standard output. Each line goes out in one write and is flushed at once,
// so that lines of concurrent requests neither interleave nor wait in a buffer.
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

namespace platform {

void writeOut(std::string_view text);

template <class... Args>
void logLine(fmt::format_string<Args...> format, Args&&... args) {
    std::string line = fmt::format(format, std::forward<Args>(args)...);
    line.push_back('\n');
    writeOut(line);
}

}  // namespace platform
