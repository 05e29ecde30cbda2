#include "internal/service/view_data.h"

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <utility>

#include "internal/config/config.h"
#include "internal/currency/currency_codes.h"
#include "internal/market/split_history.h"
#include "internal/model/pence.h"
#include "internal/platform/http_client.h"

namespace service {

namespace {

namespace hc = platform::httpclient;

// Requests of one kind in flight at once for one view.
constexpr std::size_t kParallel = 8;
// All chart requests of a view end by this deadline, and all its rate requests by the other, so
// that a hanging service holds a page for one deadline rather than one time-out per request
// (today's rate lookups alone could otherwise take 15 + 10 + 15 s per pair, one after the other).
constexpr std::chrono::seconds kQuoteDeadline{15};
constexpr std::chrono::seconds kRateDeadline{20};

}  // namespace

platform::Result<util::YahooChartResponse> readChart(const platform::Result<std::string>& body) {
    if (!body) return platform::wrap("failed to fetch stock data: ", body.error());
    auto chart = util::parseYahooChartResponse(*body);
    if (!chart) return platform::wrap("failed to parse stock data: ", chart.error());
    return chart;
}

model::Money chartUnit(const util::YahooChartResponse& chart) {
    const std::string& named =
        chart.Chart.Result.empty() ? std::string() : chart.Chart.Result.front().Meta.Currency;
    return model::inPounds(1.0, named.empty() ? "USD" : named);
}

std::string chartCurrency(const util::YahooChartResponse& chart) {
    return chartUnit(chart).currency;
}

platform::Result<LatestQuote> latestQuote(const util::YahooChartResponse& chart,
                                          const std::string& stock) {
    const auto& results = chart.Chart.Result;
    if (results.empty()) return platform::fail(fmt::format("no data found for stock {}", stock));
    const auto& result = results.front();

    // The latest close that is not zero; trailing nulls (read as 0) mark days without a close.
    LatestQuote quote;
    if (!result.Indicators.Quote.empty()) {
        const auto& closes = result.Indicators.Quote.front().Close;
        for (auto it = closes.rbegin(); it != closes.rend(); ++it) {
            if (*it != 0) {
                quote.price = *it;
                break;
            }
        }
    }
    if (quote.price == 0)
        return platform::fail(fmt::format("no valid price found for stock {}", stock));

    quote.currency = chartCurrency(chart);
    quote.price = model::inPounds(quote.price, result.Meta.Currency).amount;
    return quote;
}

platform::Result<util::YahooChartResponse> ViewData::chart(const std::string& stock) const {
    if (auto it = charts.find(stock); it != charts.end()) return it->second;
    return platform::fail("failed to fetch stock data: the view did not gather it");
}

platform::Result<util::YahooChartResponse> ViewData::history(const std::string& stock) const {
    if (auto it = histories.find(stock); it != histories.end()) return it->second;
    return platform::fail("failed to fetch stock data: the view did not gather it");
}

platform::Result<double> ViewData::rate(const std::string& from, const std::string& to,
                                        const std::string& date) const {
    if (from == to) return 1.0;
    if (auto it = rates.find(RateKey{from, to, date}); it != rates.end()) return it->second;
    return platform::fail(
        fmt::format("the view did not gather the rate of {} to {} on {}", from, to, date));
}

const util::RateSeries* ViewData::seriesOf(const std::string& from, const std::string& to) const {
    auto it = series.find({from, to});
    return it != series.end() && it->second ? &*it->second : nullptr;
}

platform::Result<util::RateWithFallback> ViewData::rateOrToday(const std::string& from,
                                                               const std::string& to,
                                                               const platform::Time& date) const {
    return util::withCurrentRateFallback(rate(from, to, platform::dateText(date)),
                                         [&] { return rate(from, to, today); });
}

namespace {

// One view's gathering: every request of it queued on one batch, in two lanes under their own
// deadlines, with what each answer adds to the view's data. An answer may ask for more (a chart
// for today's rate of its currency, a failed rate for today's), which joins the same batch.
class Gathering {
  public:
    Gathering(const ViewNeeds& needs, std::chrono::steady_clock::time_point start)
        : needs_(needs),
          chartLane_(batch_.lane(kParallel, start + kQuoteDeadline)),
          rateLane_(batch_.lane(kParallel, start + kRateDeadline)) {
        data_.today = util::todayText();
    }
    // The jobs hold this gathering's address.
    Gathering(const Gathering&) = delete;
    Gathering& operator=(const Gathering&) = delete;

    ViewData run() && {
        if (needs_.series)
            for (const auto& [from, to] : needs_.series->pairs) askSeries(from, to);

        for (const RateKey& key : needs_.rates) askRate(key);
        for (const RateKey& key : needs_.ratesOrToday) askRate(key);
        for (const auto& [from, to] : needs_.todaysRates) askRate(RateKey{from, to, data_.today});

        for (const auto& [stock, bases] : needs_.stocks) askChart(stock, bases);
        for (const std::string& stock : needs_.fullHistories) askHistory(stock);
        std::set<std::string> splitStocks = needs_.splitHistories;
        for (const auto& [stock, bases] : needs_.stocks) splitStocks.insert(stock);
        util::askSplitHistories(batch_, chartLane_, splitStocks, data_.splits);
        batch_.run();
        return std::move(data_);
    }

  private:
    // Each rate is asked once, from the cache where it is kept, else from the rate services.
    void askRate(const RateKey& key) {
        if (key.from == key.to || !asked_.insert(key).second) return;
        if (auto cached = util::cachedRate(key.from, key.to, key.date)) {
            settle(key, *cached);
            return;
        }
        batch_.add(rateLane_, util::rateFetchJob(key.from, key.to, key.date,
                                                 [this, key](platform::Result<double> rate) {
                                                     settle(key, std::move(rate));
                                                 }));
    }

    void settle(const RateKey& key, platform::Result<double> rate) {
        const bool failed = !rate;
        data_.rates.insert_or_assign(key, std::move(rate));
        if (failed && needs_.ratesOrToday.contains(key))
            askRate(RateKey{key.from, key.to, data_.today});
    }

    // Series of made-up codes are not asked: they could only fail, and a file of rows in
    // thousands of invented currencies would otherwise ask thousands of them.
    void askSeries(const std::string& from, const std::string& to) {
        if (!needs_.series || from == to || !util::isKnownCurrency(from) ||
            !util::isKnownCurrency(to) || data_.series.contains({from, to}))
            return;
        const util::RateSeriesKey key{from, to, needs_.series->fromDay, needs_.series->toDay};
        const config::Config& c = config::current();
        if (auto kept = util::keptRateSeries(key, *c.clock)) {
            data_.series.insert_or_assign({from, to}, std::move(*kept));
            return;
        }
        data_.series.insert_or_assign({from, to}, platform::fail("not yet answered"));
        batch_.add(rateLane_,
                   util::rateSeriesFetchJob(
                       c.fallbackRateBaseUrl, key, *c.clock, [this, from, to](auto series) {
                           data_.series.insert_or_assign({from, to}, std::move(series));
                       }));
    }

    void askChart(const std::string& stock, const std::set<std::string>& bases) {
        batch_.add(chartLane_, hc::Job{util::yearChartRequest(stock),
                                       [this, stock, bases = &bases](
                                           hc::Outcome answer) -> std::optional<hc::Request> {
                                           chartAnswered(stock, *bases, std::move(answer));
                                           return std::nullopt;
                                       }});
    }

    // A chart read asks today's rate of its currency into each base currency of its stock, and
    // the series of that pair where the view wants the charts' series.
    void chartAnswered(const std::string& stock, const std::set<std::string>& bases,
                       hc::Outcome answer) {
        auto chart = readChart(util::quoteBody(std::move(answer)));
        if (chart) {
            if (auto quote = latestQuote(*chart, stock)) {
                for (const std::string& base : bases)
                    askRate(RateKey{quote->currency, base, data_.today});
            }
            if (needs_.series && needs_.series->ofCharts && !chart->Chart.Result.empty())
                for (const std::string& base : bases) askSeries(chartCurrency(*chart), base);
        }
        data_.charts.insert_or_assign(stock, std::move(chart));
    }

    void askHistory(const std::string& stock) {
        batch_.add(chartLane_,
                   hc::Job{util::fullHistoryChartRequest(stock),
                           [this, stock](hc::Outcome answer) -> std::optional<hc::Request> {
                               data_.histories.insert_or_assign(
                                   stock, readChart(util::quoteBody(std::move(answer))));
                               return std::nullopt;
                           }});
    }

    const ViewNeeds& needs_;
    ViewData data_;
    hc::Batch batch_;
    hc::Batch::Lane& chartLane_;
    hc::Batch::Lane& rateLane_;
    std::set<RateKey> asked_;
};

}  // namespace

ViewData gather(const ViewNeeds& needs) {
    return Gathering(needs, std::chrono::steady_clock::now()).run();
}

}  // namespace service
