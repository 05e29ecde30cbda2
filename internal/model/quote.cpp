#include "internal/model/quote.h"

namespace model {

using json::member;

platform::Result<void> read(const json::Value& v, StockMeta& out, const json::Path& at) {
    return json::readObject(
        v, at, member("symbol", out.Symbol), member("regularMarketPrice", out.RegularMarketPrice),
        member("exchangeName", out.Exchange), member("currency", out.Currency),
        member("instrumentType", out.Instrument), member("firstTradeDate", out.FirstTrade),
        member("gmtoffset", out.GMTOffset), member("exchangeTimezoneName", out.Timezone),
        member("shortName", out.ShortName), member("longName", out.LongName));
}

platform::Result<void> read(const json::Value& v, ChartMetaResult& out, const json::Path& at) {
    return json::readObject(v, at, member("meta", out.Meta));
}

platform::Result<void> read(const json::Value& v, ChartMeta& out, const json::Path& at) {
    return json::readObject(v, at, member("result", out.Result));
}

platform::Result<void> read(const json::Value& v, YahooChartResponse& out, const json::Path& at) {
    return json::readObject(v, at, member("chart", out.Chart));
}

platform::Result<void> read(const json::Value& v, DividendEvent& out, const json::Path& at) {
    return json::readObject(v, at, member("amount", out.Amount), member("date", out.Date));
}

platform::Result<void> read(const json::Value& v, Events& out, const json::Path& at) {
    return json::readObject(v, at, member("dividends", out.Dividends));
}

platform::Result<void> read(const json::Value& v, DividendResult& out, const json::Path& at) {
    return json::readObject(v, at, member("events", out.Events));
}

platform::Result<void> read(const json::Value& v, DividendChart& out, const json::Path& at) {
    return json::readObject(v, at, member("result", out.Result));
}

platform::Result<void> read(const json::Value& v, YahooDividendChartResponse& out,
                            const json::Path& at) {
    return json::readObject(v, at, member("chart", out.Chart));
}

platform::Result<YahooChartResponse> parseYahooChartResponse(std::string_view text) {
    return json::decode<YahooChartResponse>(text);
}

platform::Result<YahooDividendChartResponse> parseYahooDividendChartResponse(
    std::string_view text) {
    return json::decode<YahooDividendChartResponse>(text);
}

}  // namespace model
