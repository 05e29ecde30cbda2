#include <fmt/format.h>

#include "internal/edition/lean/currency.h"
#include "internal/edition/lean/templates/helpers.h"
#include "internal/platform/time.h"

namespace templates::lean {

namespace {

std::string convertedText(double value, const std::string& from, const std::string& to) {
    auto converted = util::lean::ConvertCurrency(value, from, to);
    if (!converted) return "Conv. Error";
    return fmt::format("{:.2f} {}", *converted, to);
}

}  // namespace

std::string getConvertedPrice(const model::Activity& activity,
                              const std::string& portfolioBaseCurrency) {
    if (activity.Currency == portfolioBaseCurrency) return {};
    return convertedText(activity.Price, activity.Currency, portfolioBaseCurrency);
}

std::string getConvertedTotal(const model::Activity& activity,
                              const std::string& portfolioBaseCurrency) {
    if (activity.Currency == portfolioBaseCurrency) return {};
    return convertedText(activity.Amount * activity.Price, activity.Currency,
                         portfolioBaseCurrency);
}

double calculateTotalInvestedInBaseCurrency(const std::vector<model::Activity>& activities,
                                            const std::string& baseCurrency) {
    double total = 0;
    for (const auto& a : activities) {
        if (a.Type != model::kBuy) continue;
        double value = a.Amount * a.Price;
        if (a.Currency != baseCurrency)
            value = util::lean::ConvertCurrency(value, a.Currency, baseCurrency).value_or(value);
        total += value;
    }
    return total;
}

std::string formatTotalInvestedWithConversion(const std::vector<model::Activity>& activities,
                                              const std::string& baseCurrency) {
    std::string text = fmt::format(
        "{:.2f} {}", calculateTotalInvestedInBaseCurrency(activities, baseCurrency), baseCurrency);
    for (const auto& a : activities) {
        if (a.Type == model::kBuy && a.Currency != baseCurrency) {
            text += " (converted)";
            break;
        }
    }
    return text;
}

std::string getLastBuyDate(const std::vector<model::Activity>& activities) {
    const model::Activity* last = nullptr;
    for (const auto& a : activities)
        if (a.Type == model::kBuy && (!last || a.Date.unixNanos > last->Date.unixNanos)) last = &a;
    if (!last) return "Keine Käufe";
    return platform::germanDate(last->Date);
}

}  // namespace templates::lean
