#pragma once
// The quote service's chart answers as this system reads them: metadata for the stock page and
// the dividend history. Only ever read, with the reading rules of internal/platform/json.h.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/json.h"
#include "internal/platform/result.h"

namespace model {

// One instrument.
struct StockMeta {
    std::string Symbol;             // "symbol"
    double RegularMarketPrice = 0;  // "regularMarketPrice", in Currency
    std::string Exchange;           // "exchangeName"
    std::string Currency;           // "currency"; "GBp" means pence sterling
    std::string Instrument;         // "instrumentType"
    std::int64_t FirstTrade = 0;    // "firstTradeDate"
    std::int64_t GMTOffset = 0;     // "gmtoffset"
    std::string Timezone;           // "exchangeTimezoneName"
    std::string ShortName;          // "shortName"
    std::string LongName;           // "longName"
};

struct ChartMetaResult {
    StockMeta Meta;  // "meta"
};

struct ChartMeta {
    std::vector<ChartMetaResult> Result;  // "result"
};

// The chart answer, read for metadata only: other parts of the answer may hold anything.
struct YahooChartResponse {
    ChartMeta Chart;  // "chart"
};

struct DividendEvent {
    double Amount = 0;      // "amount"
    std::int64_t Date = 0;  // "date", seconds since 1970-01-01 UTC
};

struct Events {
    // "dividends": the service's own event names (unused) to the events.
    std::map<std::string, DividendEvent> Dividends;
};

struct DividendResult {
    model::Events Events;  // "events"
};

struct DividendChart {
    std::vector<DividendResult> Result;  // "result"
};

// The chart answer, read for dividends only.
struct YahooDividendChartResponse {
    DividendChart Chart;  // "chart"
};

platform::Result<YahooChartResponse> parseYahooChartResponse(std::string_view text);
platform::Result<YahooDividendChartResponse> parseYahooDividendChartResponse(std::string_view text);

// Record readers for the JSON layer (found by argument-dependent lookup).
platform::Result<void> read(const json::Value& v, StockMeta& out, const json::Path& at);
platform::Result<void> read(const json::Value& v, ChartMetaResult& out, const json::Path& at);
platform::Result<void> read(const json::Value& v, ChartMeta& out, const json::Path& at);
platform::Result<void> read(const json::Value& v, YahooChartResponse& out, const json::Path& at);
platform::Result<void> read(const json::Value& v, DividendEvent& out, const json::Path& at);
platform::Result<void> read(const json::Value& v, Events& out, const json::Path& at);
platform::Result<void> read(const json::Value& v, DividendResult& out, const json::Path& at);
platform::Result<void> read(const json::Value& v, DividendChart& out, const json::Path& at);
platform::Result<void> read(const json::Value& v, YahooDividendChartResponse& out,
                            const json::Path& at);

}  // namespace model
