// The full chart record's reader. Only the full program reads charts with it, so it is linked
// there alone.
#include "internal/util/yahoo_utils.h"

namespace util {

using json::member;

platform::Result<void> read(const json::Value& v, TradingPeriod& out, const json::Path& at) {
    return json::readObject(v, at, member("timezone", out.Timezone), member("start", out.Start),
                            member("end", out.End), member("gmtoffset", out.GMTOffset));
}

platform::Result<void> read(const json::Value& v, ChartMeta& out, const json::Path& at) {
    auto r = json::readObject(
        v, at, member("symbol", out.Symbol), member("regularMarketPrice", out.RegularMarketPrice),
        member("exchangeName", out.Exchange), member("currency", out.Currency),
        member("instrumentType", out.Instrument), member("firstTradeDate", out.FirstTrade),
        member("gmtoffset", out.GMTOffset), member("exchangeTimezoneName", out.Timezone),
        member("shortName", out.ShortName), member("longName", out.LongName));
    if (!r) return r;
    return json::readObject(
        v, at, member("range", out.Range), member("dataGranularity", out.DataGranularity),
        member("priceHint", out.PriceHint), member("previousClose", out.PreviousClose),
        member("scale", out.Scale), member("hasPrePostMarketData", out.HasPrePostMarket),
        member("tradingPeriods", out.TradingPeriods), member("validRanges", out.ValidRanges));
}

platform::Result<void> read(const json::Value& v, ChartQuote& out, const json::Path& at) {
    return json::readObject(v, at, member("open", out.Open), member("high", out.High),
                            member("low", out.Low), member("close", out.Close),
                            member("volume", out.Volume));
}

platform::Result<void> read(const json::Value& v, ChartAdjclose& out, const json::Path& at) {
    return json::readObject(v, at, member("adjclose", out.Adjclose));
}

platform::Result<void> read(const json::Value& v, ChartIndicators& out, const json::Path& at) {
    return json::readObject(v, at, member("quote", out.Quote), member("adjclose", out.Adjclose));
}

platform::Result<void> read(const json::Value& v, ChartDividend& out, const json::Path& at) {
    return json::readObject(v, at, member("amount", out.Amount), member("date", out.Date));
}

platform::Result<void> read(const json::Value& v, ChartSplit& out, const json::Path& at) {
    return json::readObject(v, at, member("date", out.Date), member("numerator", out.Numerator),
                            member("denominator", out.Denominator),
                            member("splitRatio", out.SplitRatio));
}

platform::Result<void> read(const json::Value& v, ChartEvents& out, const json::Path& at) {
    return json::readObject(v, at, member("dividends", out.Dividends),
                            member("splits", out.Splits));
}

platform::Result<void> read(const json::Value& v, ChartResult& out, const json::Path& at) {
    return json::readObject(v, at, member("meta", out.Meta), member("timestamp", out.Timestamp),
                            member("indicators", out.Indicators), member("events", out.Events));
}

platform::Result<void> read(const json::Value& v, Chart& out, const json::Path& at) {
    return json::readObject(v, at, member("result", out.Result), member("error", out.Error));
}

platform::Result<void> read(const json::Value& v, YahooChartResponse& out, const json::Path& at) {
    return json::readObject(v, at, member("chart", out.Chart));
}

platform::Result<YahooChartResponse> parseYahooChartResponse(std::string_view text) {
    return json::decode<YahooChartResponse>(text);
}

}  // namespace util
