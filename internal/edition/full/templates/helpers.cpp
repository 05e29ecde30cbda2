/*
 * Formats a transaction's price or total in the portfolio's base currency. Both public functions
 * skip the lookup when the currencies match and otherwise share converted, which asks the given
 * rate source for the transaction's date.
 */
#include <fmt/format.h>

#include "internal/edition/full/templates/helpers.h"

namespace templates {

namespace {

std::string converted(double value, const model::Activity& activity,
                      const std::string& baseCurrency, const RateLookup& rates) {
    auto rate = rates(activity.Currency, baseCurrency, activity.Date);
    if (!rate) return "Conv. Error";
    // With EUR as base currency, a value of 10 at 0.9 gives "9.00 EUR", or "9.00 EUR*" when the
    // rate is not a historical one.
    const double figure = value * rate->rate;
    if (rate->historical) return fmt::format("{:.2f} {}", figure, baseCurrency);
    return fmt::format("{:.2f} {}*", figure, baseCurrency);
}

}  // namespace

std::string getConvertedPrice(const model::Activity& activity,
                              const std::string& portfolioBaseCurrency, const RateLookup& rates) {
    if (activity.Currency == portfolioBaseCurrency) return {};
    return converted(activity.Price, activity, portfolioBaseCurrency, rates);
}

std::string getConvertedTotalWithFallbackInfo(const model::Activity& activity,
                                              const std::string& portfolioBaseCurrency,
                                              const RateLookup& rates) {
    if (activity.Currency == portfolioBaseCurrency) return {};
    return converted(activity.Price * activity.Amount, activity, portfolioBaseCurrency, rates);
}

}  // namespace templates
