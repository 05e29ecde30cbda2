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

    bool operator==(const StockMeta&) const = default;
};

struct ChartMetaResult {
    StockMeta Meta;  // "meta"

    bool operator==(const ChartMetaResult&) const = default;
};

struct ChartMeta {
    std::vector<ChartMetaResult> Result;  // "result"

    bool operator==(const ChartMeta&) const = default;
};

// The chart answer, read for metadata only: other parts of the answer may hold anything.
struct YahooChartResponse {
    ChartMeta Chart;  // "chart"

    bool operator==(const YahooChartResponse&) const = default;
};

struct DividendEvent {
    double Amount = 0;      // "amount"
    std::int64_t Date = 0;  // "date", seconds since 1970-01-01 UTC

    bool operator==(const DividendEvent&) const = default;
};

struct Events {
    // "dividends": the service's own event names (unused) to the events.
    std::map<std::string, DividendEvent> Dividends;

    bool operator==(const Events&) const = default;
};

struct DividendResult {
    model::Events Events;  // "events"

    bool operator==(const DividendResult&) const = default;
};

struct DividendChart {
    std::vector<DividendResult> Result;  // "result"

    bool operator==(const DividendChart&) const = default;
};

// The chart answer, read for dividends only.
struct YahooDividendChartResponse {
    DividendChart Chart;  // "chart"

    bool operator==(const YahooDividendChartResponse&) const = default;
};

platform::Result<YahooChartResponse> parseYahooChartResponse(std::string_view text);
platform::Result<YahooDividendChartResponse> parseYahooDividendChartResponse(std::string_view text);

// The member lists, over any source of values (json.h); found by argument-dependent lookup.

// StockMeta's members, then those of a record that extends it (`more`), in this order.
template <class Source, class... T>
platform::Result<void> readStockMeta(const Source& v, StockMeta& out, const json::Path& at,
                                     json::Member<T>... more) {
    using json::member;
    return json::readObject(
        v, at, member("symbol", out.Symbol), member("regularMarketPrice", out.RegularMarketPrice),
        member("exchangeName", out.Exchange), member("currency", out.Currency),
        member("instrumentType", out.Instrument), member("firstTradeDate", out.FirstTrade),
        member("gmtoffset", out.GMTOffset), member("exchangeTimezoneName", out.Timezone),
        member("shortName", out.ShortName), member("longName", out.LongName), more...);
}

template <class Source>
platform::Result<void> read(const Source& v, StockMeta& out, const json::Path& at) {
    return readStockMeta(v, out, at);
}

template <class Source>
platform::Result<void> read(const Source& v, ChartMetaResult& out, const json::Path& at) {
    return json::readObject(v, at, json::member("meta", out.Meta));
}

template <class Source>
platform::Result<void> read(const Source& v, ChartMeta& out, const json::Path& at) {
    return json::readObject(v, at, json::member("result", out.Result));
}

template <class Source>
platform::Result<void> read(const Source& v, YahooChartResponse& out, const json::Path& at) {
    return json::readObject(v, at, json::member("chart", out.Chart));
}

template <class Source>
platform::Result<void> read(const Source& v, DividendEvent& out, const json::Path& at) {
    return json::readObject(v, at, json::member("amount", out.Amount),
                            json::member("date", out.Date));
}

template <class Source>
platform::Result<void> read(const Source& v, Events& out, const json::Path& at) {
    return json::readObject(v, at, json::member("dividends", out.Dividends));
}

template <class Source>
platform::Result<void> read(const Source& v, DividendResult& out, const json::Path& at) {
    return json::readObject(v, at, json::member("events", out.Events));
}

template <class Source>
platform::Result<void> read(const Source& v, DividendChart& out, const json::Path& at) {
    return json::readObject(v, at, json::member("result", out.Result));
}

template <class Source>
platform::Result<void> read(const Source& v, YahooDividendChartResponse& out,
                            const json::Path& at) {
    return json::readObject(v, at, json::member("chart", out.Chart));
}

}  // namespace model
