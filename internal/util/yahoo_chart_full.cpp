// The full chart record's readers, from the document and straight from the text, with one member
// list per record. Only the full program reads charts with them, so they are linked there alone.
#include "internal/util/yahoo_utils.h"

#include <optional>
#include <utility>

#include "internal/platform/json_stream.h"

namespace util {

using json::member;

// Source is left open so that one member list compiles for both the stream and the document. A key
// changed here changes both readings at once, which keeps the two from drifting apart.
template <class Source>
platform::Result<void> read(Source& v, TradingPeriod& out, const json::Path& at) {
    return json::readObject(v, at, member("timezone", out.Timezone), member("start", out.Start),
                            member("end", out.End), member("gmtoffset", out.GMTOffset));
}

template <class Source>
platform::Result<void> read(Source& v, ChartMeta& out, const json::Path& at) {
    // Several keys and fields differ in name: "exchangeName" fills Exchange, "instrumentType"
    // fills Instrument and "firstTradeDate" fills FirstTrade. The time zone comes from
    // "exchangeTimezoneName" here, while a TradingPeriod takes its own from "timezone", so the two
    // lists can't be merged.
    return json::readObject(
        v, at, member("symbol", out.Symbol), member("regularMarketPrice", out.RegularMarketPrice),
        member("exchangeName", out.Exchange), member("currency", out.Currency),
        member("instrumentType", out.Instrument), member("firstTradeDate", out.FirstTrade),
        member("gmtoffset", out.GMTOffset), member("exchangeTimezoneName", out.Timezone),
        member("shortName", out.ShortName), member("longName", out.LongName),
        member("range", out.Range), member("dataGranularity", out.DataGranularity),
        member("priceHint", out.PriceHint), member("previousClose", out.PreviousClose),
        member("scale", out.Scale), member("hasPrePostMarketData", out.HasPrePostMarket),
        member("tradingPeriods", out.TradingPeriods), member("validRanges", out.ValidRanges));
}

template <class Source>
platform::Result<void> read(Source& v, ChartQuote& out, const json::Path& at) {
    return json::readObject(v, at, member("open", out.Open), member("high", out.High),
                            member("low", out.Low), member("close", out.Close),
                            member("volume", out.Volume));
}

template <class Source>
platform::Result<void> read(Source& v, ChartAdjclose& out, const json::Path& at) {
    // The key "adjclose" occurs on two levels: inside the indicators it leads to this record, and
    // inside this record it leads to the values themselves.
    return json::readObject(v, at, member("adjclose", out.Adjclose));
}

template <class Source>
platform::Result<void> read(Source& v, ChartIndicators& out, const json::Path& at) {
    // Both members hold nested records, which the ChartQuote and ChartAdjclose overloads above
    // describe; the readers run from the innermost record outwards.
    return json::readObject(v, at, member("quote", out.Quote), member("adjclose", out.Adjclose));
}

template <class Source>
platform::Result<void> read(Source& v, ChartDividend& out, const json::Path& at) {
    return json::readObject(v, at, member("amount", out.Amount), member("date", out.Date));
}

template <class Source>
platform::Result<void> read(Source& v, ChartSplit& out, const json::Path& at) {
    // The four members are stored as they arrive. SplitRatio is not worked out from Numerator and
    // Denominator, so code that needs a factor has to choose which of them it relies on.
    return json::readObject(v, at, member("date", out.Date), member("numerator", out.Numerator),
                            member("denominator", out.Denominator),
                            member("splitRatio", out.SplitRatio));
}

template <class Source>
platform::Result<void> read(Source& v, ChartEvents& out, const json::Path& at) {
    return json::readObject(v, at, member("dividends", out.Dividends),
                            member("splits", out.Splits));
}

template <class Source>
platform::Result<void> read(Source& v, ChartResult& out, const json::Path& at) {
    return json::readObject(v, at, member("meta", out.Meta), member("timestamp", out.Timestamp),
                            member("indicators", out.Indicators), member("events", out.Events));
}

template <class Source>
platform::Result<void> read(Source& v, Chart& out, const json::Path& at) {
    // An error the service reports inside the record is kept as data in out.Error. This reader
    // doesn't turn it into a failed Result, so a successful parse alone doesn't mean that there
    // are prices.
    return json::readObject(v, at, member("result", out.Result), member("error", out.Error));
}

template <class Source>
platform::Result<void> read(Source& v, YahooChartResponse& out, const json::Path& at) {
    // The outermost level holds the single key "chart"; a closing price is therefore reached by
    // way of chart, result, indicators, quote and close.
    return json::readObject(v, at, member("chart", out.Chart));
}

// An empty optional says that the direct reading gave up, without a reason; a caller that needs
// one has to go on to the document reading.
std::optional<YahooChartResponse> readYahooChartResponseAsStream(std::string_view text) {
    return json::decodeStream<YahooChartResponse>(text);
}

platform::Result<YahooChartResponse> parseYahooChartResponseAsDocument(std::string_view text) {
    return json::decode<YahooChartResponse>(text);
}

platform::Result<YahooChartResponse> parseYahooChartResponse(std::string_view text) {
    // Read on every portfolio view, once per stock: the document is built only when the direct
    // reading has to give up, and then decides (and words any error).
    if (auto chart = readYahooChartResponseAsStream(text)) return std::move(*chart);
    // This starts again from the beginning of the same text. Nothing from the abandoned attempt is
    // carried over, because the optional holds no chart in that case.
    return parseYahooChartResponseAsDocument(text);
}

}  // namespace util
