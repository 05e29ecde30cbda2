#pragma once
// A security's symbol as the system keeps it: without surrounding blanks and in capitals, as the
// quote service spells symbols. " AAPL" and "aapl" are the symbol AAPL; were they kept as
// entered, each would be a position of its own, valued at cost because the service knows
// neither.
#include <string>
#include <string_view>

namespace model {

// Blanks and tabs trimmed, ASCII letters upper-cased; every other character kept.
std::string normalizedSymbol(std::string_view entered);

}  // namespace model
