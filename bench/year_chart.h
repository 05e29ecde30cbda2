#pragma once
// The benchmarks' chart answer: a year of daily data as the quote service sends it.
#include <fmt/format.h>

#include <string>

namespace benchdata {

// Time stamps, open, high, low, close, volume and adjusted close for 252 trading days, so that
// reading it costs what a real answer costs (about 16 KB).
inline std::string yearChart(const std::string& currency, double base) {
    std::string stamps, open, high, low, close, volume;
    for (int i = 0; i < 252; ++i) {
        const char* sep = i ? "," : "";
        const double p = base + i * 0.13;
        stamps += fmt::format("{}{}", sep, 1720000000 + i * 86400);
        open += fmt::format("{}{:.4f}", sep, p - 0.5);
        high += fmt::format("{}{:.4f}", sep, p + 1.25);
        low += fmt::format("{}{:.4f}", sep, p - 1.1);
        close += fmt::format("{}{:.4f}", sep, p);
        volume += fmt::format("{}{}", sep, 1000000 + i * 17);
    }
    return fmt::format(
        R"({{"chart":{{"result":[{{"meta":{{"currency":"{}","symbol":"X","exchangeName":"NMS",)"
        R"("instrumentType":"EQUITY","regularMarketPrice":{:.2f},"gmtoffset":-14400,)"
        R"("timezone":"EDT","exchangeTimezoneName":"America/New_York","range":"1y",)"
        R"("dataGranularity":"1d","validRanges":["1d","5d","1mo","1y","max"]}},)"
        R"("timestamp":[{}],"indicators":{{"quote":[{{"open":[{}],"high":[{}],"low":[{}],)"
        R"("close":[{}],"volume":[{}]}}],"adjclose":[{{"adjclose":[{}]}}]}}}}],"error":null}}}})",
        currency, base, stamps, open, high, low, close, volume, close);
}

}  // namespace benchdata
