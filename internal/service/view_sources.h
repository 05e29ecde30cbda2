#pragma once
// The two outside sources the position calculator depends on, as plain function objects, and the
// per-view decorators that keep one portfolio view from asking the same thing twice.
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/platform/result.h"
#include "internal/platform/time.h"

namespace service {

// Where the raw chart answers (one year of daily data) come from.
struct QuoteSource {
    using Chart = platform::Result<std::string>;
    using One = std::function<Chart(const std::string& stock)>;
    using ChartSink = std::function<void(std::size_t index, Chart chart)>;
    using All = std::function<void(const std::vector<std::string>& stocks, std::size_t parallel,
                                   const ChartSink& done)>;

    QuoteSource() = default;
    // Any callable answering one stock's chart, or its fetch error.
    template <class F>
    requires std::is_invocable_r_v<Chart, F&, const std::string&> QuoteSource(F one)
        : one(std::move(one)) {}
    QuoteSource(One one, All all) : one(std::move(one)), all(std::move(all)) {}

    Chart operator()(const std::string& stock) const { return one(stock); }

    One one;
    // Optional: fetches the charts of several stocks side by side (at most `parallel` at a time)
    // on the calling thread, calling `done` for each as it arrives. Without it a view that
    // fetches side by side runs `one` on worker threads.
    All all;
};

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
