/*
 * Wraps a pair of rate functions so that a view reuses the rates it has already been given.
 * memoiseRates puts one RateMemo behind both functions it returns. Each of them looks its key up
 * in a map, asks the original for the conversion of 1 on a miss, stores the answer or the error,
 * and multiplies the stored rate by the caller's amount. One mutex guards both maps and is
 * released while the original is asked.
 */
#include "internal/service/view_sources.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

namespace service {

namespace {

// The rates one view has asked for. Conversions are amount times rate, so asking the original for
// the conversion of 1 yields the rate itself and every later amount gives the very same figure.
class RateMemo {
  public:
    explicit RateMemo(RateSource rates) : rates_(std::move(rates)) {}

    platform::Result<double> historical(double amount, const std::string& from,
                                        const std::string& to, const platform::Time& date) {
        // The key holds the exact instant and its offset, so two times on the same day are two
        // entries.
        HistoricalKey key{from, to, date.unixNanos, date.offsetSeconds};
        std::unique_lock lock(mutex_);
        auto it = historical_.find(key);
        if (it == historical_.end()) {
            lock.unlock();  // never hold the lock while the original goes out to a service
            auto rate = rates_.convertHistorical(1.0, from, to, date);
            lock.lock();
            // Two threads may miss the same key and both ask; emplace keeps the entry that went in
            // first, so both return the same rate.
            it = historical_.emplace(std::move(key), std::move(rate)).first;
        }
        return scaled(it->second, amount);
    }

    platform::Result<double> current(double amount, const std::string& from,
                                     const std::string& to) {
        CurrentKey key{from, to};
        std::unique_lock lock(mutex_);
        auto it = current_.find(key);
        if (it == current_.end()) {
            lock.unlock();
            auto rate = rates_.convert(1.0, from, to);
            lock.lock();
            it = current_.emplace(std::move(key), std::move(rate)).first;
        }
        return scaled(it->second, amount);
    }

  private:
    using HistoricalKey = std::tuple<std::string, std::string, std::int64_t, std::int32_t>;
    using CurrentKey = std::pair<std::string, std::string>;

    static platform::Result<double> scaled(const platform::Result<double>& rate, double amount) {
        if (!rate) return std::unexpected(rate.error());
        // A stored rate of 0.92 and an amount of 50 give 46.
        return amount * *rate;
    }

    RateSource rates_;
    std::mutex mutex_;
    std::map<HistoricalKey, platform::Result<double>> historical_;
    std::map<CurrentKey, platform::Result<double>> current_;
};

}  // namespace

RateSource memoiseRates(const RateSource& rates) {
    // Both lambdas share ownership of the memo, so it lives as long as the last copy of either
    // function.
    auto memo = std::make_shared<RateMemo>(rates);
    return RateSource{
        .convertHistorical =
            [memo](double amount, const std::string& from, const std::string& to,
                   const platform::Time& date) { return memo->historical(amount, from, to, date); },
        .convert = [memo](double amount, const std::string& from,
                          const std::string& to) { return memo->current(amount, from, to); },
    };
}

}  // namespace service
