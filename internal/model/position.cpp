/*
 * Turns a position's unrounded figures into display text and style names without changing any
 * field.
 */
#include "internal/model/position.h"

#include <fmt/format.h>

#include <cmath>

#include "internal/platform/number_format.h"

namespace model {

std::string Position::FormatCurrency(double value) const {
    return platform::moneyText(value, BaseCurrency);
}

std::string Position::FormatShares() const {
    // 12 prints as 12 and 2.5 as 2.5000; 0.00001 is not whole, so it prints as 0.0000 although
    // IsOpen still holds.
    if (Shares == std::trunc(Shares)) return fmt::format("{:.0f}", Shares);
    return fmt::format("{:.4f}", Shares);
}

std::string Position::FormatPercentage() const {
    return platform::percentageText(UnrealizedPLPct);
}

bool Position::IsOpen() const {
    return Shares != 0;
}

std::string Position::GetUnrealizedPLColor() const {
    if (UnrealizedPL > 0) return "text-green";
    if (UnrealizedPL < 0) return "text-red";
    return "text-muted";
}

}  // namespace model
