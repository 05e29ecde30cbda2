/*
 * Converts between a ratio's text and its two numbers. Parsing cuts the text at the colon and
 * checks both halves by the same rule, so a caller gets either a usable ratio or nothing.
 */
#include "internal/model/split.h"

#include <cmath>

#include "internal/platform/number_format.h"
#include "internal/platform/value_text.h"

namespace model {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<double> positive(std::string_view s) {
    auto v = platform::parseDecimal(trimmed(s));
    // Written as !(*v > 0) so that NaN is refused along with zero and negatives.
    if (!v || !(*v > 0) || !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace

std::optional<SplitRatio> parseSplitRatio(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto numerator = positive(text.substr(0, colon));
    // Only the first colon separates: for "3:2:1" the whole rest "2:1" goes to the number parser.
    auto denominator = positive(text.substr(colon + 1));
    if (!numerator || !denominator) return std::nullopt;
    return SplitRatio{*numerator, *denominator};
}

std::string splitRatioText(double numerator, double denominator) {
    return platform::defaultNumberText(numerator) + ":" + platform::defaultNumberText(denominator);
}

}  // namespace model
