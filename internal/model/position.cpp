#include "internal/model/position.h"

#include <fmt/format.h>

#include <cmath>

namespace model {

std::string Position::FormatCurrency(double value) const {
    if (BaseCurrency == "EUR") return fmt::format("€{:.2f}", value);
    if (BaseCurrency == "USD") return fmt::format("${:.2f}", value);
    if (BaseCurrency == "GBP") return fmt::format("£{:.2f}", value);
    if (BaseCurrency == "CHF") return fmt::format("{:.2f} CHF", value);
    return fmt::format("{:.2f} {}", value, BaseCurrency);
}

std::string Position::FormatShares() const {
    if (Shares == std::trunc(Shares)) return fmt::format("{:.0f}", Shares);
    return fmt::format("{:.4f}", Shares);
}

std::string Position::FormatPercentage() const {
    if (UnrealizedPLPct > 0) return fmt::format("+{:.2f}%", UnrealizedPLPct);
    return fmt::format("{:.2f}%", UnrealizedPLPct);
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
