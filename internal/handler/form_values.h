#pragma once
// Readers of the values the transaction and portfolio forms send. Each accepts exactly one
// spelling and refuses everything else, so that what reaches the storage is what the user meant.
#include <cstdint>
#include <optional>
#include <string_view>

#include "internal/platform/time.h"

namespace handler {

// An identifier: decimal digits only (leading zeros allowed), 0 to 4294967295.
std::optional<std::uint32_t> parseID(std::string_view text);

// A finite decimal number (platform::parseDecimal, shared with the file import).
std::optional<double> parseNumber(std::string_view text);

// A calendar date as a browser's date input sends it, yyyy-mm-dd, a day that exists in the years
// a time can hold (platform::parseDateText), as midnight UTC of that day.
std::optional<platform::Time> parseDate(std::string_view text);

}  // namespace handler
