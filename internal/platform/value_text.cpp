#include "internal/platform/value_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Consumes a run of digits starting at i; returns how many there were.
std::size_t digits(std::string_view s, std::size_t& i) {
    std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - start;
}

bool isDecimalLiteral(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t mantissa = digits(s, i);
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits(s, i);
    }
    if (mantissa == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits(s, i) == 0) return false;
    }
    return i == s.size();
}

}  // namespace

std::optional<double> parseDecimal(std::string_view text) {
    if (!isDecimalLiteral(text)) return std::nullopt;
    // Read correctly rounded, as strtod reads it; what it leaves (a range error, which strtod
    // answers as described below) goes to strtod.
    {
        std::string_view digits = text.front() == '+' ? text.substr(1) : text;
        double value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && end == digits.data() + digits.size() && std::isfinite(value))
            return value;
    }
    // The literal is plain decimal, so strtod reads exactly it; the program never changes the
    // C locale, whose decimal separator is the point. An underflow to zero or a subnormal is a
    // tiny finite value and is kept; an overflow reads as infinity and is refused.
    std::string owned(text);
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(owned.c_str(), &end);
    if (end != owned.c_str() + owned.size()) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace platform
