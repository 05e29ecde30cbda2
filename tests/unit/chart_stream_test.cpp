// The chart answer read straight from the text against the document reader: whenever the direct
// reading answers, it is the very record the document gives, and it answers nothing where the
// document reader fails or could read otherwise.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "internal/util/yahoo_utils.h"

namespace {

// Empty when both readers and their combination agree on `text`, else what differs.
std::string disagreement(const std::string& text) {
    auto document = util::parseYahooChartResponseAsDocument(text);
    auto stream = util::readYahooChartResponseAsStream(text);
    auto combined = util::parseYahooChartResponse(text);
    if (stream && !document) return "read what the document reader refuses";
    if (stream && !(*stream == *document)) return "read another record than the document";
    if (combined.has_value() != document.has_value()) return "the combination answers otherwise";
    if (combined && !(*combined == *document)) return "the combination reads another record";
    if (!combined && combined.error().message != document.error().message)
        return "the combination words the error otherwise: " + combined.error().message;
    return {};
}

}  // namespace

TEST(ChartStream, ReadsTheRecordTheDocumentGivesOrLeavesItToTheDocument) {
    struct Case {
        const char* text;
        bool streamed;  // whether the direct reading answers
    };
    const Case cases[] = {
        {R"({"chart":{"result":[{"meta":{"currency":"USD","regularMarketPrice":12.5,)"
         R"("firstTradeDate":-5,"hasPrePostMarketData":true,"validRanges":["1d",null]},)"
         R"("timestamp":[1,2,null],"indicators":{"quote":[{"close":[1.5,null,2],"volume":[7]}]},)"
         R"("events":{"dividends":{"b":{"amount":0.5,"date":3},"a":null}}}],"error":null}})",
         true},
        // Unknown members of any shape are passed over; the error value is kept as it is.
        {R"({"x":[{"y":{}}],"chart":{"error":{"code":"Not Found","n":[1,2.5]},"result":[]}})",
         true},
        // The last of a repeated member counts, a null included.
        {R"({"chart":{"result":[{"meta":{"currency":"USD","currency":"EUR"}}],"result":null}})",
         true},
        {R"({"chart":{"result":[{"meta":{"symbol":"A"},"meta":{"currency":"EUR"}}]}})", true},
        // "-0" and integers in a number field read as the integers the document holds.
        {R"({"chart":{"result":[{"meta":{"regularMarketPrice":-0,"previousClose":18446744073709551615}}]}})",
         true},
        {"null", true},
        {" \n{}\t", true},
        // Left to the document reader, which words the error or reads it its own way.
        {R"({"chart":{"result":[{"meta":{"firstTradeDate":1.0}}]}})", false},
        {R"({"chart":{"result":[{"meta":{"priceHint":9223372036854775808}}]}})", false},
        {R"({"chart":{"result":[{"meta":{"currency":1}}]}})", false},
        {R"({"chart":{"result":{}}})", false},
        {R"({"chart":{"result":[{"meta":{"currency":5},"meta":{"currency":"EUR"}}]}})", false},
        {R"({"chart":{"result":[]}} x)", false},
        {"\xef\xbb\xbf{}", false},
        {R"({"chart":{"result":[{"indicators":{"quote":[{"close":[1e999]}]}}]}})", false},
        {R"({"chart":{"result":[{"meta":{"currency":"\ud800"}}]}})", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(util::readYahooChartResponseAsStream(c.text).has_value(), c.streamed);
        EXPECT_EQ(disagreement(c.text), "");
    }
}

TEST(ChartStream, AgreesWithTheDocumentReaderOnRandomChartsAndTheirMutations) {
    std::mt19937 random(20261220);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Mostly the declared type, sometimes null, now and then something else.
    auto scalar = [&](const char* good) -> std::string {
        const char* other[] = {"null", "\"t\"", "1", "-0", "2.5", "true", "[]", "{}", "1e3"};
        int roll = pick(10);
        if (roll < 7) return good;
        return other[pick(std::size(other))];
    };
    auto list = [&](const char* item, int n) {
        std::string s = "[";
        for (int i = 0; i < n; ++i) s += (i ? "," : "") + scalar(item);
        return s + "]";
    };
    auto object = [&](std::vector<std::pair<std::string, std::string>> members) {
        std::shuffle(members.begin(), members.end(), random);
        std::string s = "{";
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (pick(4) == 0) continue;  // absent
            s += (s.size() > 1 ? "," : "") + ("\"" + members[i].first + "\":" + members[i].second);
            if (pick(8) == 0) s += ",\"" + members[i].first + "\":" + members[i].second;  // again
        }
        if (pick(3) == 0) s += std::string(s.size() > 1 ? "," : "") + "\"unknown\":[{\"z\":null}]";
        return s + "}";
    };
    auto chart = [&] {
        std::string meta = object({{"symbol", scalar("\"AAPL\"")},
                                   {"currency", scalar("\"USD\"")},
                                   {"regularMarketPrice", scalar("101.25")},
                                   {"firstTradeDate", scalar("345479400")},
                                   {"hasPrePostMarketData", scalar("false")},
                                   {"validRanges", list("\"1y\"", pick(3))},
                                   {"tradingPeriods", "[" + list("{\"start\":1}", pick(2)) + "]"}});
        std::string quote = object({{"close", list("12.75", pick(5))},
                                    {"volume", list("1000", pick(3))},
                                    {"open", list("1", pick(2))}});
        std::string events = object(
            {{"dividends",
              "{\"1\":" + object({{"amount", scalar("0.24")}, {"date", scalar("1720000000")}}) +
                  "}"}});
        std::string result = object({{"meta", meta},
                                     {"timestamp", list("1720000000", pick(4))},
                                     {"indicators", object({{"quote", "[" + quote + "]"}})},
                                     {"events", events}});
        return object({{"chart", object({{"result", "[" + result + "]"}, {"error", "null"}})}});
    };
    const char noise[] = {'"', ',', ':', '[', ']', '{', '}', '-', '.', 'e', '0', 'n', ' ', '\xc3'};
    int streamed = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string text = chart();
        SCOPED_TRACE(text);
        ASSERT_EQ(disagreement(text), "");
        streamed += util::readYahooChartResponseAsStream(text).has_value();
        for (int m = 0; m < 4; ++m) {
            std::string mutated = text;
            auto at = static_cast<std::size_t>(pick(static_cast<int>(mutated.size())));
            if (pick(2))
                mutated[at] = noise[pick(std::size(noise))];
            else
                mutated.erase(at, 1);
            ASSERT_EQ(disagreement(mutated), "") << mutated;
        }
    }
    // The direct reading is the common path, not a rarity.
    EXPECT_GT(streamed, 100);
}
