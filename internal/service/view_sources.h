#pragma once
// The two outside sources the position calculator depends on, as plain function objects, and the
// per-view decorators that keep one portfolio view from asking the same thing twice.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "internal/platform/result.h"
#include "internal/platform/time.h"

namespace service {

// The raw chart answer (one year of daily data) for a symbol, or the fetch error.
using QuoteSource = std::function<platform::Result<std::string>(const std::string& stock)>;

// Currency conversion: at the rate of a calendar date, and at today's rate. Each answers the
// converted amount (amount times rate) or the error of the rate lookup.
struct RateSource {
    std::function<platform::Result<double>(double amount, const std::string& from,
                                           const std::string& to, const platform::Time& date)>
        convertHistorical;
    std::function<platform::Result<double>(double amount, const std::string& from,
                                           const std::string& to)>
        convert;
};

// A source that asks the original once per (from, to, date), or once per (from, to) for today's
// rate, and reuses that answer, a failure included, for every later amount. Meant to live for one
// view: a rate asked again in a later view goes to the original (and its cache) again.
RateSource memoiseRates(const RateSource& rates);

}  // namespace service
