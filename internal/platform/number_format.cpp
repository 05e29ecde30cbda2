#include "internal/platform/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace platform {

std::string defaultNumberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";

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
