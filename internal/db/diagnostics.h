#pragma once
// The storage layer reports only failed statements and its own errors, on standard output,
// with terminal colours, naming the place in our code that issued the statement.
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "internal/db/value.h"
#include "internal/platform/time.h"

namespace db {

// The SQL text with each "?" replaced by the argument's literal, for the log only (control
// characters in the literals escaped).
std::string explainSQL(const std::string& sql, const std::vector<Value>& args);

void logFailedStatement(const platform::Clock& clock, const std::source_location& loc,
                        const std::string& error, double elapsedMs, std::optional<long> rows,
                        const std::string& sql, const std::vector<Value>& args);

void logLayerError(const platform::Clock& clock, const std::source_location& loc,
                   const std::string& message);

}  // namespace db
