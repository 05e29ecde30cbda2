/*
 * Formats the storage layer's log entries and writes each with a single call to
 * platform::writeOut. Both kinds start with a clock stamp and the source place; a failed statement
 * also gets its time, row count and the SQL with its arguments filled in. Error messages and
 * argument literals go through escapeControls, so control characters in them cannot break up or
 * recolour an entry.
 */
#include "internal/db/diagnostics.h"

#include <fmt/format.h>

#include "internal/platform/log.h"

namespace db {

namespace {

constexpr const char* kReset = "\x1b[0m";
constexpr const char* kRed = "\x1b[31m";
constexpr const char* kMagenta = "\x1b[35m";
constexpr const char* kYellow = "\x1b[33m";
constexpr const char* kRedBold = "\x1b[31;1m";
constexpr const char* kMagentaBold = "\x1b[35;1m";
constexpr const char* kBlueBold = "\x1b[34;1m";

std::string stamp(const platform::Clock& clock) {
    auto c = platform::civil(clock.now());
    return fmt::format("{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d}", c.date.year, c.date.month,
                       c.date.day, c.hour, c.minute, c.second);
}

std::string place(const std::source_location& loc) {
    return fmt::format("{}:{}", loc.file_name(), loc.line());
}

}  // namespace

std::string explainSQL(const std::string& sql, const std::vector<Value>& args) {
    std::string out;
    out.reserve(sql.size() + args.size() * 8);
    std::size_t next = 0;
    // The loop walks the original text, not the output, so a question mark inside an inserted
    // literal is never taken for a placeholder.
    for (char c : sql) {
        // With two placeholders and one argument, the first is replaced and the second stays a
        // plain question mark.
        if (c == '?' && next < args.size())
            out += platform::escapeControls(args[next++].sqlLiteral());
        else
            out.push_back(c);
    }
    return out;
}

void logFailedStatement(const platform::Clock& clock, const std::source_location& loc,
                        const std::string& error, double elapsedMs, std::optional<long> rows,
                        const std::string& sql, const std::vector<Value>& args) {
    // An absent row count prints as a dash, which keeps it distinct from a real count of 0.
    std::string rowText = rows ? std::to_string(*rows) : "-";
    platform::writeOut(fmt::format("\r\n{} {}{} {}{}\n{}{}[{:.3f}ms] {}[rows:{}]{} {}\n",
                                   stamp(clock), kRedBold, place(loc), kMagentaBold,
                                   platform::escapeControls(error), kReset, kYellow, elapsedMs,
                                   kBlueBold, rowText, kReset, explainSQL(sql, args)));
}

void logLayerError(const platform::Clock& clock, const std::source_location& loc,
                   const std::string& message) {
    platform::writeOut(fmt::format("\r\n{} {}{}\n{}{}[error] {}{}\n", stamp(clock), kMagenta,
                                   place(loc), kReset, kRed, kReset,
                                   platform::escapeControls(message)));
}

}  // namespace db
