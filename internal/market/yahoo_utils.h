#pragma once
// Client of the quote service (symbol search and charts). Each operation makes one GET request
// and hands the answer body back unparsed; the callers read it with the wire records of
// internal/model/quote.h or the full chart record below.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/quote.h"
#include "internal/platform/http_client.h"
#include "internal/platform/json.h"
#include "internal/platform/result.h"

namespace util {

// The service's base address is config::current().quoteBaseUrl.

// Search results for a free text: "/v1/finance/search?q=<text>".
platform::Result<std::string> StockSearch(const std::string& query);
// The one-year chart of daily prices of a symbol.
platform::Result<std::string> FetchYahooFinanceData(const std::string& stock);
// The request FetchYahooFinanceData makes, and the reading of its outcome, for a caller that
// makes it side by side with others (platform::httpclient::Batch).
platform::httpclient::Request yearChartRequest(const std::string& stock);
platform::Result<std::string> quoteBody(platform::httpclient::Outcome outcome);
// A chart request of a symbol with the given query, made as every quote request is.
platform::httpclient::Request chartRequest(const std::string& stock, std::string_view query);
// The search request for a free text, for a caller that makes it side by side with others.
platform::httpclient::Request searchRequest(const std::string& query);
// The first security a search answer lists, by its symbol and name; nothing when it lists none.
struct SearchHit {
    std::string symbol;
    std::string name;  // the long name, else the short one
};
platform::Result<std::optional<SearchHit>> firstSearchHit(std::string_view body);
// The full-history chart of monthly prices with dividends.
platform::Result<std::string> FetchYahooFinanceDataMax(const std::string& stock);
// The request FetchYahooFinanceDataMax makes, for a caller that makes it side by side.
platform::httpclient::Request fullHistoryChartRequest(const std::string& stock);

// The full chart answer. Every field is declared, so a value of the wrong type anywhere in them
// fails the parse. Only the full program reads charts with it (its parser lives in
// internal/market/yahoo_chart.cpp); the lean program reads the metadata-only record of `model`.
struct TradingPeriod {
    std::string Timezone;        // "timezone"
    std::int64_t Start = 0;      // "start"
    std::int64_t End = 0;        // "end"
    std::int64_t GMTOffset = 0;  // "gmtoffset"

    bool operator==(const TradingPeriod&) const = default;
};

// The metadata the lean program reads too (model::StockMeta), and what only this record has.
struct ChartMeta : model::StockMeta {
    std::string Range;                                       // "range"
    std::string DataGranularity;                             // "dataGranularity"
    std::int64_t PriceHint = 0;                              // "priceHint"
    double PreviousClose = 0;                                // "previousClose"
    std::int64_t Scale = 0;                                  // "scale"
    bool HasPrePostMarket = false;                           // "hasPrePostMarketData"
    std::vector<std::vector<TradingPeriod>> TradingPeriods;  // "tradingPeriods"
    std::vector<std::string> ValidRanges;                    // "validRanges"

    bool operator==(const ChartMeta&) const = default;
};

struct ChartQuote {
    std::vector<double> Open;          // "open"
    std::vector<double> High;          // "high"
    std::vector<double> Low;           // "low"
    std::vector<double> Close;         // "close"; a null price reads as 0
    std::vector<std::int64_t> Volume;  // "volume"

    bool operator==(const ChartQuote&) const = default;
};

struct ChartAdjclose {
    std::vector<double> Adjclose;  // "adjclose"

    bool operator==(const ChartAdjclose&) const = default;
};

struct ChartIndicators {
    std::vector<ChartQuote> Quote;        // "quote"
    std::vector<ChartAdjclose> Adjclose;  // "adjclose"

    bool operator==(const ChartIndicators&) const = default;
};

// A dividend as the lean program's record reads it too.
using ChartDividend = model::DividendEvent;

struct ChartSplit {
    std::int64_t Date = 0;   // "date"
    double Numerator = 0;    // "numerator"
    double Denominator = 0;  // "denominator"
    std::string SplitRatio;  // "splitRatio"

    bool operator==(const ChartSplit&) const = default;
};

struct ChartEvents {
    std::map<std::string, ChartDividend> Dividends;  // "dividends"
    std::map<std::string, ChartSplit> Splits;        // "splits"

    bool operator==(const ChartEvents&) const = default;
};

struct ChartResult {
    ChartMeta Meta;                       // "meta"
    std::vector<std::int64_t> Timestamp;  // "timestamp", seconds since 1970-01-01 UTC
    ChartIndicators Indicators;           // "indicators"
    ChartEvents Events;                   // "events"

    bool operator==(const ChartResult&) const = default;
};

struct Chart {
    std::vector<ChartResult> Result;  // "result"
    json::Value Error;                // "error", not read further

    bool operator==(const Chart&) const = default;
};

struct YahooChartResponse {
    util::Chart Chart;  // "chart"

    bool operator==(const YahooChartResponse&) const = default;
};

// Read on every portfolio view, once per stock (only the full program reads this record).
platform::Result<YahooChartResponse> parseYahooChartResponse(std::string_view text);

// The member lists, over any source of values (json.h); found by argument-dependent lookup.
template <class Source>
platform::Result<void> read(const Source& v, TradingPeriod& out, const json::Path& at) {
    return json::readObject(v, at, json::member("timezone", out.Timezone),
                            json::member("start", out.Start), json::member("end", out.End),
                            json::member("gmtoffset", out.GMTOffset));
}

template <class Source>
platform::Result<void> read(const Source& v, ChartMeta& out, const json::Path& at) {
    return model::readStockMeta(v, out, at, json::member("range", out.Range),
                                json::member("dataGranularity", out.DataGranularity),
                                json::member("priceHint", out.PriceHint),
                                json::member("previousClose", out.PreviousClose),
                                json::member("scale", out.Scale),
                                json::member("hasPrePostMarketData", out.HasPrePostMarket),
                                json::member("tradingPeriods", out.TradingPeriods),
                                json::member("validRanges", out.ValidRanges));
}

template <class Source>
platform::Result<void> read(const Source& v, ChartQuote& out, const json::Path& at) {
    return json::readObject(v, at, json::member("open", out.Open), json::member("high", out.High),
                            json::member("low", out.Low), json::member("close", out.Close),
                            json::member("volume", out.Volume));
}

template <class Source>
platform::Result<void> read(const Source& v, ChartAdjclose& out, const json::Path& at) {
    return json::readObject(v, at, json::member("adjclose", out.Adjclose));
}

template <class Source>
platform::Result<void> read(const Source& v, ChartIndicators& out, const json::Path& at) {
    return json::readObject(v, at, json::member("quote", out.Quote),
                            json::member("adjclose", out.Adjclose));
}

template <class Source>
platform::Result<void> read(const Source& v, ChartSplit& out, const json::Path& at) {
    return json::readObject(
        v, at, json::member("date", out.Date), json::member("numerator", out.Numerator),
        json::member("denominator", out.Denominator), json::member("splitRatio", out.SplitRatio));
}

template <class Source>
platform::Result<void> read(const Source& v, ChartEvents& out, const json::Path& at) {
    return json::readObject(v, at, json::member("dividends", out.Dividends),
                            json::member("splits", out.Splits));
}

template <class Source>
platform::Result<void> read(const Source& v, ChartResult& out, const json::Path& at) {
    return json::readObject(
        v, at, json::member("meta", out.Meta), json::member("timestamp", out.Timestamp),
        json::member("indicators", out.Indicators), json::member("events", out.Events));
}

template <class Source>
platform::Result<void> read(const Source& v, Chart& out, const json::Path& at) {
    return json::readObject(v, at, json::member("result", out.Result),
                            json::member("error", out.Error));
}

template <class Source>
platform::Result<void> read(const Source& v, YahooChartResponse& out, const json::Path& at) {
    return json::readObject(v, at, json::member("chart", out.Chart));
}

}  // namespace util
