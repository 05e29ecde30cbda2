#pragma once
// Diagnostic lines of the portfolio handlers on standard output.
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <utility>

namespace handler {

// One line, written in one piece and flushed, so that lines of concurrent requests neither
// interleave nor wait in a buffer.
template <class... Args>
void logPortfolioLine(fmt::format_string<Args...> format, Args&&... args) {
    std::string line = fmt::format(format, std::forward<Args>(args)...);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace handler
