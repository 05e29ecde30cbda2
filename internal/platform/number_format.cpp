#include "internal/platform/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

namespace platform {

std::string defaultNumberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";

    // Most numbers of a page are whole or have two decimals, as entered. When the value is
    // exactly the double nearest to a number of hundredths below a million, that number is its
    // shortest form: any other decimal of as few digits lies a hundredth away, far beyond the
    // double's precision.
    if (std::abs(value) < 1e6 && !(value == 0 && std::signbit(value))) {
        const auto hundredths = static_cast<std::int64_t>(std::llround(value * 100));
        if (static_cast<double>(hundredths) / 100 == value) {
            char buf[32];
            char* p = buf;
            if (hundredths < 0) *p++ = '-';
            const std::int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
            p = std::to_chars(p, buf + sizeof buf, magnitude / 100).ptr;
            if (const std::int64_t cents = magnitude % 100; cents != 0) {
                *p++ = '.';
                *p++ = static_cast<char>('0' + cents / 10);
                if (cents % 10 != 0) *p++ = static_cast<char>('0' + cents % 10);
            }
            return std::string(buf, p);
        }
    }

    // The shortest scientific form tells the decimal exponent of the shortest digits; the
    // library already writes it as printf's %e does (sign, at least two digits).
    char buf[64];
    auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string scientific(buf, sci.ptr);
    std::size_t e = scientific.find('e');
    int exponent = std::atoi(scientific.c_str() + e + 1);
    if (value != 0 && (exponent < -4 || exponent >= 6)) return scientific;

    auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, fixed.ptr);
}

std::string moneyText(double value, const std::string& currency) {
    if (currency == "EUR") return fmt::format("€{:.2f}", value);
    if (currency == "USD") return fmt::format("${:.2f}", value);
    if (currency == "GBP") return fmt::format("£{:.2f}", value);
    if (currency == "CHF") return fmt::format("{:.2f} CHF", value);
    return fmt::format("{:.2f} {}", value, currency);
}

std::string percentageText(double value) {
    if (value > 0) return fmt::format("+{:.2f}%", value);
    return fmt::format("{:.2f}%", value);
}

std::string moneyAndPercentageText(double value, const std::string& currency, double percentage) {
    return moneyText(value, currency) + " (" + percentageText(percentage) + ")";
}

}  // namespace platform
