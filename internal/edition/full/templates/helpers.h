#pragma once
// The converted-price helpers of the full program's portfolio page: a transaction's price and
// total in the portfolio's base currency at the rate of the transaction's date, marked with "*"
// when only today's rate could be had.
#include <functional>
#include <string>

#include "internal/currency/currency.h"
#include "internal/model/activity.h"
#include "internal/platform/result.h"
#include "internal/platform/time.h"

namespace templates {

// The rate of a date with today's as the stand-in, as util::GetExchangeRateWithFallback answers
// it. A page view passes the rates it gathered (service::ViewData::rateOrToday).
using RateLookup = std::function<platform::Result<util::RateWithFallback>(
    const std::string& from, const std::string& to, const platform::Time& date)>;

// Empty for an activity in the base currency; else "%.2f %s" of Price × rate, with "*" appended
// when today's rate stood in, or "Conv. Error".
std::string getConvertedPrice(const model::Activity& activity,
                              const std::string& portfolioBaseCurrency, const RateLookup& rates);
// The same for Price × Amount × rate.
std::string getConvertedTotalWithFallbackInfo(const model::Activity& activity,
                                              const std::string& portfolioBaseCurrency,
                                              const RateLookup& rates);

}  // namespace templates
