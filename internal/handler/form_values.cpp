/*
 * Turns form text into an identifier, number or date; a refused text gives an empty optional, and
 * the caller chooses the answer.
 */
#include "internal/handler/form_values.h"

#include "internal/platform/value_text.h"

namespace handler {

std::optional<std::uint32_t> parseID(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so value * 10 + 9 cannot overflow 64 bits; 4294967296 is
        // refused at its last digit.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<double> parseNumber(std::string_view text) {
    return platform::parseDecimal(text);
}

std::optional<platform::Time> parseDate(std::string_view text) {
    auto date = platform::parseDateText(text);
    if (!date) return std::nullopt;
    return platform::midnightUTC(*date);
}

}  // namespace handler
