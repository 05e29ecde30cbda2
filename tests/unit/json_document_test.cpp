// simdjson's reading of whole documents against nlohmann's parser: both accept the same texts
// (but for the few forms listed below) and read them as the same document, value types
// included.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "internal/platform/json_read.h"
#include "json_reference.h"

namespace {

using Doc = nlohmann::json;

// The same value of the same kind. Of integers only the value counts: nlohmann keeps "-0" as a
// signed integer, simdjson as 0 like "0"; both write and compare as the same number.
bool sameDocument(const Doc& a, const Doc& b) {
    if (a.is_number_integer() && b.is_number_integer()) return a == b;
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Doc::value_t::array:
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!sameDocument(a[i], b[i])) return false;
            return true;
        case Doc::value_t::object: {
            if (a.size() != b.size()) return false;
            for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt)
                if (it.key() != jt.key() || !sameDocument(it.value(), jt.value())) return false;
            return true;
        }
        case Doc::value_t::number_float:  // bit for bit, so -0.0 and 0.0 differ
            return std::bit_cast<std::uint64_t>(a.get<double>()) ==
                   std::bit_cast<std::uint64_t>(b.get<double>());
        default:
            return a == b;
    }
}

// The document as the production reader reads it (a field declared as any value).
platform::Result<Doc> simdjsonParse(const std::string& text) {
    return json::decode<json::Value>(text);
}

// Empty when both readers agree on `text`, else what differs.
std::string disagreement(const std::string& text) {
    auto ours = simdjsonParse(text);
    auto reference = testsupport::referenceParse(text);
    if (ours.has_value() != reference.has_value())
        return ours ? "accepted what nlohmann refuses: " + ours->dump()
                    : "refused (" + ours.error().message + ") what nlohmann reads as " +
                          reference->dump();
    if (ours && !sameDocument(*ours, *reference))
        return "built " + ours->dump() + " instead of " + reference->dump();
    return {};
}

std::string nested(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

}  // namespace

TEST(JsonDocument, AgreesWithNlohmannOnEveryKindOfValue) {
    const char* accepted[] = {
        // numbers: integer kinds, the edges of 64 bits, floats, exponents, -0
        "0",
        "-0",
        "-0.0",
        "7",
        "-7",
        "9223372036854775807",
        "-9223372036854775808",
        "9223372036854775808",
        "18446744073709551615",
        "1.5",
        "1e2",
        "1E+2",
        "1e-2",
        "123.456e-7",
        "0.1",
        "2.2250738585072014e-308",
        "1.7976931348623157e308",
        "4.9e-324",
        "1e308",
        // strings: escapes, surrogate pairs, NUL by escape, multi-byte UTF-8, DEL
        R"("")",
        R"("a\"b\\c\/d\b\f\n\r\t")",
        R"("\u0041\u00e9\u20AC")",
        R"("\ud83d\ude00")",
        R"("\u0000")",
        "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xed\x9f\xbf\xf4\x8f\xbf\xbf\"",
        "\"\x7f\"",
        // literals, containers, white space, repeated keys (the last wins)
        "true",
        "false",
        "null",
        "[]",
        "{}",
        " \t\r\n[ 1 , 2 ]\n",
        R"({"a":1,"a":2})",
        R"({"b":[{"c":null}],"a":{"d":[true,false]}})",
        "[[[[[]]]]]",
        R"({"chart":{"result":[{"meta":{"currency":"USD"},"timestamp":[1,2],)"
        R"("indicators":{"quote":[{"close":[1.5,null,2.25]}]}}],"error":null}})",
    };
    for (const char* text : accepted) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(simdjsonParse(text)) << simdjsonParse(text).error().message;
        EXPECT_EQ(disagreement(text), "");
    }
}

TEST(JsonDocument, RefusesEverythingNlohmannRefuses) {
    const std::string refused[] = {
        "",
        " ",
        "01",
        "-",
        "-01",
        "1.",
        ".5",
        "1e",
        "1e+",
        "+1",
        "0x10",
        "NaN",
        "Infinity",
        "1e400",
        "-1e400",
        "tru",
        "nul",
        "True",
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{a:1}",
        "{'a':1}",
        "[1 2]",
        "[",
        "{",
        "\"abc",
        "\"\\x\"",
        "\"\\u12\"",
        "\"\\u12G4\"",
        "\"\\ud800\"",
        "\"\\udc00\"",
        "\"\\ud800\\u0041\"",
        "\"\t\"",
        std::string("\"\0\"", 3),
        "\"\xc0\xaf\"",
        "\"\xc3\"",
        "\"\xe0\x80\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xff\"",
        "\"\x80\"",
        "[1] [2]",
        "1 2",
        "// c\n1",
        "/* c */ 1",
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(testsupport::referenceParse(text)) << "the case itself is valid JSON";
        auto ours = simdjsonParse(text);
        ASSERT_FALSE(ours);
        EXPECT_TRUE(ours.error().message.starts_with("json: ")) << ours.error().message;
    }
}

TEST(JsonDocument, DiffersFromNlohmannOnlyWhereSaid) {
    // A leading byte-order mark is passed over, as nlohmann does; underflow reads as 0.
    for (const std::string& text : {std::string("\xef\xbb\xbf[1]"), std::string("1e-400")})
        EXPECT_EQ(disagreement(text), "") << text;
    // An integer beyond 64 bits reads as the nearest double, as nlohmann reads it, also beside
    // strings that look like numbers; what the writer makes of such a double reads back.
    for (std::string text :
         {"18446744073709551616", "-9223372036854775809", R"({"unread":123456789012345678901})",
          R"(["18446744073709551616",18446744073709551616,-1e400])",
          "[1, -0,184467440737095516167091, -0, 0e47018446744073709551616]",
          R"({"k\"123456789012345678901":[1,-99999999999999999999,2.5]})"}) {
        SCOPED_TRACE(text);
        if (!testsupport::referenceParse(text)) {
            EXPECT_FALSE(simdjsonParse(text));  // -1e400 is beyond the doubles for both
            continue;
        }
        EXPECT_EQ(disagreement(text), "");
        auto read = simdjsonParse(text);
        ASSERT_TRUE(read);
        auto back = simdjsonParse(json::write(*read));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, *read);
    }
    // Nesting is limited: 256 levels read, one more is refused, however the text goes on.
    EXPECT_EQ(disagreement(nested(256)), "");
    std::string inObject = R"({"a":)";
    inObject += nested(300);
    inObject += "}";
    for (const std::string& text : {nested(257), nested(300000), inObject}) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(simdjsonParse(text).error().message,
                  "json: The JSON document was too deep (too many nested objects and arrays)");
    }
    // The reader's own words, after "json: ".
    EXPECT_EQ(simdjsonParse("[1,]").error().message,
              "json: The JSON document has an improper structure: missing or superfluous "
              "commas, braces, missing keys, etc.");
    EXPECT_EQ(simdjsonParse("").error().message, "json: Empty: no JSON found");
}

TEST(JsonDocument, AgreesWithNlohmannOnRandomDocumentsAndTheirMutations) {
    std::mt19937 random(20261220);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* atoms[] = {"0",     "-0",
                           "12",    "-3.5e-2",
                           "1E9",   "18446744073709551615",
                           "1e308", "true",
                           "false", "null",
                           "\"x\"", "\"\\u00e9\\n\"",
                           "\"\"",  "\"\xc3\xa9\"",
                           "0.1",   "-9223372036854775808"};
    std::function<std::string(int)> document = [&](int depth) -> std::string {
        int kind = depth > 4 ? 2 : pick(3);
        if (kind == 2) return atoms[pick(std::size(atoms))];
        std::string s(1, kind == 0 ? '[' : '{');
        int n = pick(4);
        for (int i = 0; i < n; ++i) {
            if (i) s += pick(4) ? "," : " , ";
            if (kind == 1) s += "\"k" + std::to_string(pick(3)) + "\":";
            s += document(depth + 1);
        }
        return s + (kind == 0 ? ']' : '}');
    };
    const char noise[] = {'"', '\\', ',', ':', '[', ']',    '{',    '}',    '-',   '.',
                          'e', '0',  '9', ' ', 'u', '\x01', '\x80', '\xc3', '\xed'};
    for (int round = 0; round < 4000; ++round) {
        std::string text = document(0);
        SCOPED_TRACE(text);
        ASSERT_EQ(disagreement(text), "");
        // Mutations: replace, insert or delete one byte.
        for (int m = 0; m < 8 && !text.empty(); ++m) {
            std::string mutated = text;
            auto at = static_cast<std::size_t>(pick(static_cast<int>(mutated.size())));
            switch (pick(3)) {
                case 0:
                    mutated[at] = noise[pick(std::size(noise))];
                    break;
                case 1:
                    mutated.insert(at, 1, noise[pick(std::size(noise))]);
                    break;
                default:
                    mutated.erase(at, 1);
            }
            ASSERT_EQ(disagreement(mutated), "") << mutated;
        }
    }
}

// Parsers are kept for reuse across threads. Documents alive at the same time, on one thread
// and on many, each keep their own values while others are parsed, whatever their size (a text
// beyond the reused size gets a parser of its own; one that grew is not handed out again).
TEST(JsonDocument, DocumentsAliveAtOnceKeepTheirOwnValues) {
    auto list = [](int from, std::size_t n) {
        std::string text = "[";
        for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + std::to_string(from + i);
        return text + "]";
    };
    auto first = [](const json::Document& d) { return (*d.root()).at(0).get_int64().value(); };
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const int base = t * 1'000'000 + round * 1000;
                json::Document small(list(base, 10));
                json::Document large(list(base + 1, round % 10 == 0 ? 20'000 : 100));
                {
                    json::Document between(list(base + 2, 50));
                    if (!between.root() || first(between) != base + 2) ++wrong;
                }
                json::Document after(list(base + 3, 10));
                if (!small.root() || !large.root() || !after.root() || first(small) != base ||
                    first(large) != base + 1 || first(after) != base + 3)
                    ++wrong;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}
