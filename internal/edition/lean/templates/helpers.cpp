/*
 * Turns stored activities into the money texts and the purchase date that the pages show. A value
 * passes through inPounds first, then through the rate conversion, and is rounded to two decimals
 * only when it becomes text. A failed conversion never stops a page: single cells show an error
 * word, while the sum takes the amount unconverted.
 */
#include <fmt/format.h>

#include "internal/edition/lean/currency.h"
#include "internal/edition/lean/templates/helpers.h"
#include "internal/model/pence.h"
#include "internal/platform/time.h"

namespace templates::lean {

namespace {

std::string convertedText(double value, const std::string& from, const std::string& to) {
    auto converted = util::lean::ConvertCurrency(value, from, to);
    if (!converted) return "Umrechnungsfehler";
    return fmt::format("{:.2f} {}", *converted, to);
}

}  // namespace

// The rows keep a price in pence as the quote service reported it; a figure converted from them
// is read in pounds, as the full program reads such rows, since no rate service knows pence.
std::string getConvertedPrice(const model::Activity& activity,
                              const std::string& portfolioBaseCurrency) {
    // The stored currency is compared before the pence step, so a row in pence gets a text even in
    // a portfolio held in pounds.
    if (activity.Currency == portfolioBaseCurrency) return {};
    const auto [currency, price] = model::inPounds(activity);
    return convertedText(price, currency, portfolioBaseCurrency);
}

std::string getConvertedTotal(const model::Activity& activity,
                              const std::string& portfolioBaseCurrency) {
    if (activity.Currency == portfolioBaseCurrency) return {};
    const auto [currency, price] = model::inPounds(activity);
    // For 4 shares at 250 pence, inPounds gives 2.50, and 10.00 pounds go into the conversion.
    return convertedText(activity.Amount * price, currency, portfolioBaseCurrency);
}

double calculateTotalInvestedInBaseCurrency(const std::vector<model::Activity>& activities,
                                            const std::string& baseCurrency) {
    double total = 0;
    for (const auto& a : activities) {
        // Sales don't lower the sum: buying 10 at 5 and selling 4 of them still leaves 50.
        if (a.Type != model::kBuy) continue;
        const auto [currency, price] = model::inPounds(a);
        double value = a.Amount * price;
        // Here the currency after inPounds is compared, so a pence purchase in a pound portfolio
        // needs no rate.
        if (currency != baseCurrency)
            value = util::lean::ConvertCurrency(value, currency, baseCurrency).value_or(value);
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
            text += " (umgerechnet)";
            break;
        }
    }
    return text;
}

std::string getLastBuyDate(const std::vector<model::Activity>& activities) {
    const model::Activity* last = nullptr;
    // The strict comparison keeps the first of several purchases with the same time. The pointer
    // refers into the caller's vector, which stays unchanged here.
    for (const auto& a : activities)
        if (a.Type == model::kBuy && (!last || a.Date.unixNanos > last->Date.unixNanos)) last = &a;
    if (!last) return "Keine Käufe";
    return platform::germanDate(last->Date);
}

}  // namespace templates::lean
