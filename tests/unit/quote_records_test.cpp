// Reading the quote service's chart answers with the metadata-only, the dividend and the full
// chart records.
#include <gtest/gtest.h>

#include "internal/market/yahoo_utils.h"
#include "internal/model/quote.h"

namespace {

// A one-year chart as the service sends it, trimmed to two price points.
const char* kChart = R"({"chart":{"result":[{
  "meta":{"currency":"GBp","symbol":"VOD.L","exchangeName":"LSE","instrumentType":"EQUITY",
          "firstTradeDate":570002400,"regularMarketTime":1720000000,"gmtoffset":3600,
          "timezone":"BST","exchangeTimezoneName":"Europe/London","regularMarketPrice":71.5,
          "shortName":"VODAFONE GROUP","longName":"Vodafone Group Public Limited Company",
          "range":"1y","dataGranularity":"1d","priceHint":2,"previousClose":70.9,"scale":3,
          "hasPrePostMarketData":false,"validRanges":["1d","5d","max"],
          "tradingPeriods":[[{"timezone":"BST","start":1720000000,"end":1720030000,
                              "gmtoffset":3600}]]},
  "timestamp":[1719990000,1720076400],
  "indicators":{"quote":[{"open":[70.1,null],"high":[72,71],"low":[69.5,70],
                          "close":[null,71.5],"volume":[1200,null]}],
                "adjclose":[{"adjclose":[70.2,71.5]}]},
  "events":{"dividends":{"1720000000":{"amount":2.25,"date":1720000000}},
            "splits":{"1500000000":{"date":1500000000,"numerator":2,"denominator":1,
                                    "splitRatio":"2:1"}}}}],
  "error":null}})";

}  // namespace

// The metadata record keeps the text GBp as sent and does not turn it into pounds. Its Timezone
// comes from exchangeTimezoneName, so Europe/London is expected and not the short "BST" that
// stands under "timezone".
TEST(QuoteRecords, MetadataRecordReadsTheMetaFields) {
    auto r = model::parseYahooChartResponse(kChart);
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->Chart.Result.size(), 1u);
    // A reference into `r`, so `r` has to stay alive while the fields are read.
    const model::StockMeta& m = r->Chart.Result[0].Meta;
    EXPECT_EQ(m.Symbol, "VOD.L");
    EXPECT_EQ(m.Currency, "GBp");
    EXPECT_EQ(m.Exchange, "LSE");
    EXPECT_EQ(m.Instrument, "EQUITY");
    EXPECT_EQ(m.RegularMarketPrice, 71.5);
    EXPECT_EQ(m.FirstTrade, 570002400);
    EXPECT_EQ(m.GMTOffset, 3600);
    EXPECT_EQ(m.Timezone, "Europe/London");
    EXPECT_EQ(m.ShortName, "VODAFONE GROUP");
    EXPECT_EQ(m.LongName, "Vodafone Group Public Limited Company");
}

// A null in a price or volume list becomes 0 instead of being dropped, which keeps each entry at
// the index of its timestamp: close [null,71.5] reads as {0, 71.5} for two times. A reader of
// these lists therefore cannot tell a gap from a real zero.
TEST(QuoteRecords, FullRecordReadsEverythingAndANullCloseReadsZero) {
    auto r = util::parseYahooChartResponse(kChart);
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->Chart.Result.size(), 1u);
    const util::ChartResult& res = r->Chart.Result[0];
    EXPECT_EQ(res.Meta.Currency, "GBp");
    EXPECT_EQ(res.Meta.PriceHint, 2);
    EXPECT_EQ(res.Meta.PreviousClose, 70.9);
    EXPECT_EQ(res.Meta.Scale, 3);
    EXPECT_EQ(res.Meta.ValidRanges, (std::vector<std::string>{"1d", "5d", "max"}));
    // The periods are a list of lists, so both levels are checked for size before the first entry
    // is indexed.
    ASSERT_EQ(res.Meta.TradingPeriods.size(), 1u);
    ASSERT_EQ(res.Meta.TradingPeriods[0].size(), 1u);
    EXPECT_EQ(res.Meta.TradingPeriods[0][0].End, 1720030000);
    EXPECT_EQ(res.Timestamp, (std::vector<std::int64_t>{1719990000, 1720076400}));
    ASSERT_EQ(res.Indicators.Quote.size(), 1u);
    EXPECT_EQ(res.Indicators.Quote[0].Close, (std::vector<double>{0, 71.5}));
    EXPECT_EQ(res.Indicators.Quote[0].Open, (std::vector<double>{70.1, 0}));
    EXPECT_EQ(res.Indicators.Quote[0].Volume, (std::vector<std::int64_t>{1200, 0}));
    EXPECT_EQ(res.Indicators.Adjclose.at(0).Adjclose, (std::vector<double>{70.2, 71.5}));
    // Events are keyed by the text the service uses as the property name, not by a number. at()
    // throws on a missing key, which GoogleTest reports as a failed test.
    EXPECT_EQ(res.Events.Dividends.at("1720000000").Amount, 2.25);
    EXPECT_EQ(res.Events.Splits.at("1500000000").SplitRatio, "2:1");
    EXPECT_TRUE(r->Chart.Error.is_null());
}

// The full record converts more fields, so it refuses documents that the metadata record still
// accepts.
TEST(QuoteRecords, OnlyTheFullRecordFailsOnWrongTypesOutsideMeta) {
    struct Case {
        const char* doc;
        // Whether the metadata record is expected to read `doc`; the full record must refuse each
        // one.
        bool modelReads;
    };
    // The first four put a wrong type where the metadata record does not look: an object for the
    // trading periods, a fractional timestamp, a close as text and a split ratio as a number. The
    // last two hit what both records read, a currency that is a number and a result that is an
    // object instead of a list.
    for (const Case& c : {
             Case{R"({"chart":{"result":[{"meta":{"tradingPeriods":{"pre":[]}}}]}})", true},
             Case{R"({"chart":{"result":[{"meta":{},"timestamp":[1.5]}]}})", true},
             Case{R"({"chart":{"result":[{"indicators":{"quote":[{"close":["1"]}]}}]}})", true},
             Case{R"({"chart":{"result":[{"events":{"splits":{"x":{"splitRatio":2}}}}]}})", true},
             Case{R"({"chart":{"result":[{"meta":{"currency":1}}]}})", false},
             Case{R"({"chart":{"result":{"meta":{}}}})", false},
         }) {
        EXPECT_FALSE(util::parseYahooChartResponse(c.doc)) << c.doc;
        EXPECT_EQ(model::parseYahooChartResponse(c.doc).has_value(), c.modelReads) << c.doc;
    }
}

// An absent chart, an absent result and a null result all read as an empty list, so callers have
// to check the size before taking the first result.
TEST(QuoteRecords, MissingResultsAndEventsAreEmptyNotErrors) {
    for (const char* doc : {R"({"chart":{}})", R"({})", R"({"chart":{"result":null}})"}) {
        auto full = util::parseYahooChartResponse(doc);
        ASSERT_TRUE(full) << doc;
        EXPECT_TRUE(full->Chart.Result.empty());
        auto div = model::parseYahooDividendChartResponse(doc);
        ASSERT_TRUE(div) << doc;
        EXPECT_TRUE(div->Chart.Result.empty());
    }
    // Here a result does exist but has no events, so the list has one entry whose dividends are
    // empty.
    auto noEvents = model::parseYahooDividendChartResponse(R"({"chart":{"result":[{}]}})");
    ASSERT_TRUE(noEvents);
    ASSERT_EQ(noEvents->Chart.Result.size(), 1u);
    EXPECT_TRUE(noEvents->Chart.Result[0].Events.Dividends.empty());
}

// The dividend record needs nothing but the events, so the document carries neither metadata nor
// prices.
TEST(QuoteRecords, DividendRecordReadsAmountsAndDatesAndRefusesFractionalDates) {
    auto r = model::parseYahooDividendChartResponse(
        R"({"chart":{"result":[{"events":{"dividends":{
            "a":{"amount":0.3,"date":1700000000},"b":{"amount":2,"date":1710000000}}}}]}})");
    ASSERT_TRUE(r) << r.error().message;
    const auto& d = r->Chart.Result.at(0).Events.Dividends;
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.at("a").Amount, 0.3);
    EXPECT_EQ(d.at("b").Date, 1710000000);
    // The half second in 1700000000.5 has no place in a whole-number date and is refused instead
    // of cut off. The message must name the path down to the field, including list index and event
    // key, so the faulty entry can be found.
    auto bad = model::parseYahooDividendChartResponse(
        R"({"chart":{"result":[{"events":{"dividends":{"a":{"date":1700000000.5}}}}]}})");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message.find("chart.result[0].events.dividends.a.date"),
              std::string::npos)
        << bad.error().message;
}
