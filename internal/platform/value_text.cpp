#include "internal/platform/value_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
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

// A decimal of at most 15 digits without an exponent ("185.50", "-3"), as forms and files
// mostly write them, read without from_chars: its digits as a whole number (below 2^53) and the
// power of ten of its decimals are both exact doubles, so their quotient, rounded once by the
// division, is the correctly rounded value. Nothing for any other literal.
std::optional<double> shortDecimal(std::string_view s) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) i = 1;
    std::uint64_t whole = 0;
    int count = 0, decimals = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] == '.' && !point) {
            point = true;
            continue;
        }
        if (!isDigit(s[i]) || ++count > 15) return std::nullopt;
        whole = whole * 10 + static_cast<std::uint64_t>(s[i] - '0');
        if (point) ++decimals;
    }
    if (count == 0) return std::nullopt;
    const double value = static_cast<double>(whole) / kPowers[decimals];
    return negative ? -value : value;
}

}  // namespace

std::optional<double> parseDecimal(std::string_view text) {
    if (!isDecimalLiteral(text)) return std::nullopt;
    if (auto v = shortDecimal(text)) return v;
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
