// The chart answers as simdjson reads them against nlohmann's reading through the same member
// lists: the same record whenever both parse the text, and the same error text for a value of
// the wrong type.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "internal/market/yahoo_utils.h"
#include "internal/model/quote.h"
#include "json_reference.h"

namespace {

template <class Record>
std::string disagreementOf(const std::string& text,
                           platform::Result<Record> (*parse)(std::string_view)) {
    auto ours = parse(text);
    auto reference = testsupport::referenceDecode<Record>(text);
    if (ours.has_value() != reference.has_value()) {
        return ours ? "read what nlohmann's reading refuses: " + reference.error().message
                    : "refused what nlohmann's reading takes: " + ours.error().message;
    }
    if (ours && !(*ours == *reference)) return "read another record than nlohmann's reading";
    // Where nlohmann parsed the text, the failure is the record's, worded by the same rule.
    if (!ours && testsupport::referenceParse(text) &&
        ours.error().message != reference.error().message)
        return "words the error otherwise: " + ours.error().message + " against " +
               reference.error().message;
    return {};
}

// Both records of the chart answer, the full one and the metadata one.
std::string disagreement(const std::string& text) {
    std::string full =
        disagreementOf<util::YahooChartResponse>(text, util::parseYahooChartResponse);
    if (!full.empty()) return "full record: " + full;
    std::string meta =
        disagreementOf<model::YahooChartResponse>(text, model::parseYahooChartResponse);
    if (!meta.empty()) return "metadata record: " + meta;
    return {};
}

}  // namespace

TEST(ChartReading, ReadsTheRecordNlohmannsReadingGives) {
    struct Case {
        const char* text;
        bool reads;  // with the full record
    };
    const Case cases[] = {
        {R"({"chart":{"result":[{"meta":{"currency":"USD","regularMarketPrice":12.5,)"
         R"("firstTradeDate":-5,"hasPrePostMarketData":true,"validRanges":["1d",null]},)"
         R"("timestamp":[1,2,null],"indicators":{"quote":[{"close":[1.5,null,2],"volume":[7]}]},)"
         R"("events":{"dividends":{"b":{"amount":0.5,"date":3},"a":null}}}],"error":null}})",
         true},
        // Unknown members of any shape are passed over; the error value is kept as it is.
        {R"({"x":[{"y":{}}],"chart":{"error":{"code":"Not Found","n":[1,2.5],"n":-1},)"
         R"("result":[]}})",
         true},
        // The last of a repeated member counts, a null included, whatever came before it.
        {R"({"chart":{"result":[{"meta":{"currency":"USD","currency":"EUR"}}],"result":null}})",
         true},
        {R"({"chart":{"result":[{"meta":{"symbol":"A"},"meta":{"currency":"EUR"}}]}})", true},
        {R"({"chart":{"result":[{"meta":{"currency":5},"meta":{"currency":"EUR"}}]}})", true},
        {R"({"chart":{"result":[{"events":{"dividends":{"a":{"amount":"x"},"a":{}}}}]}})", true},
        // "-0" and integers in a number field read as the integers the document holds.
        {R"({"chart":{"result":[{"meta":{"regularMarketPrice":-0,)"
         R"("previousClose":18446744073709551615}}]}})",
         true},
        {"null", true},
        {" \n{}\t", true},
        {"\xef\xbb\xbf{}", true},
        // Wrong types, named by the first failing member in the order of the member lists.
        {R"({"chart":{"result":[{"meta":{"firstTradeDate":1.0}}]}})", false},
        {R"({"chart":{"result":[{"meta":{"priceHint":9223372036854775808}}]}})", false},
        {R"({"chart":{"result":[{"meta":{"currency":1}}]}})", false},
        {R"({"chart":{"result":[{"meta":{"scale":"x","currency":1}}]}})", false},
        {R"({"chart":{"result":{}}})", false},
        {R"({"chart":{"result":[{"events":{"dividends":{"b":{"date":0.5},"a":{"amount":"x"}}}}]}})",
         false},
        // Texts that are not JSON.
        {R"({"chart":{"result":[]}} x)", false},
        {R"({"chart":{"result":[{"indicators":{"quote":[{"close":[1e999]}]}}]}})", false},
        {R"({"chart":{"result":[{"meta":{"currency":"\ud800"}}]}})", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(util::parseYahooChartResponse(c.text).has_value(), c.reads);
        EXPECT_EQ(disagreement(c.text), "");
    }
}

TEST(ChartReading, AgreesWithNlohmannsReadingOnRandomChartsAndTheirMutations) {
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
        for (int i = 0; i < n; ++i) s.append(i ? "," : "").append(scalar(item));
        return s + "]";
    };
    auto object = [&](std::vector<std::pair<std::string, std::string>> members) {
        std::shuffle(members.begin(), members.end(), random);
        std::string s = "{";
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (pick(4) == 0) continue;  // absent
            auto add = [&] {
                if (s.size() > 1) s += ',';
                s.append("\"").append(members[i].first).append("\":").append(members[i].second);
            };
            add();
            if (pick(8) == 0) add();  // again
        }
        if (pick(3) == 0) s += std::string(s.size() > 1 ? "," : "") + "\"unknown\":[{\"z\":null}]";
        return s + "}";
    };
    // Appended piece by piece: g++ 12 warns wrongly on a literal added to a string temporary.
    auto enclose = [](const char* open, const std::string& inner, const char* close) {
        return std::string(open).append(inner).append(close);
    };
    auto chart = [&] {
        std::string meta =
            object({{"symbol", scalar("\"AAPL\"")},
                    {"currency", scalar("\"USD\"")},
                    {"regularMarketPrice", scalar("101.25")},
                    {"firstTradeDate", scalar("345479400")},
                    {"hasPrePostMarketData", scalar("false")},
                    {"validRanges", list("\"1y\"", pick(3))},
                    {"tradingPeriods", enclose("[", list("{\"start\":1}", pick(2)), "]")}});
        std::string quote = object({{"close", list("12.75", pick(5))},
                                    {"volume", list("1000", pick(3))},
                                    {"open", list("1", pick(2))}});
        std::string events = object(
            {{"dividends",
              enclose("{\"1\":",
                      object({{"amount", scalar("0.24")}, {"date", scalar("1720000000")}}), "}")}});
        std::string result = object({{"meta", meta},
                                     {"timestamp", list("1720000000", pick(4))},
                                     {"indicators", object({{"quote", enclose("[", quote, "]")}})},
                                     {"events", events}});
        return object(
            {{"chart", object({{"result", enclose("[", result, "]")}, {"error", "null"}})}});
    };
    const char noise[] = {'"', ',', ':', '[', ']', '{', '}', '-', '.', 'e', '0', 'n', ' ', '\xc3'};
    int read = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string text = chart();
        SCOPED_TRACE(text);
        ASSERT_EQ(disagreement(text), "");
        read += util::parseYahooChartResponse(text).has_value();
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
    // A chart that reads is the common case, not a rarity.
    EXPECT_GT(read, 100);
}
