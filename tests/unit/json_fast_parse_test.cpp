// The fast JSON reader against nlohmann's parser: whatever it accepts must come out as the very
// document nlohmann builds (value types included), and it must accept nothing nlohmann refuses.
#include "internal/platform/json_fast_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "internal/platform/json.h"

namespace {

using Doc = nlohmann::json;

// Kinds are compared before values because nlohmann's == counts 1 and 1.0 as equal. An integer
// read as a float, or a signed one as unsigned, therefore shows as a difference. Arrays and
// objects recurse, so this holds at each depth.
bool sameDocument(const Doc& a, const Doc& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Doc::value_t::array:
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!sameDocument(a[i], b[i])) return false;
            return true;
        case Doc::value_t::object: {
            if (a.size() != b.size()) return false;
            // Objects are kept sorted by key, so walking both in step pairs equal keys wherever
            // they stood in the text. The loop tests just the first iterator against its end; the
            // equal sizes keep the second in range.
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

// Turns a refusal into an empty optional. The base exception is caught because bad syntax throws
// parse_error, but a number like 1e400 throws out_of_range.
std::optional<Doc> nlohmannParse(const std::string& text) {
    try {
        return Doc::parse(text);
    } catch (const Doc::exception&) {
        return std::nullopt;
    }
}

// Empty when the fast reader agrees with nlohmann on `text`, else what differs.
std::string disagreement(const std::string& text) {
    // A refusal by the fast reader also gives an empty string, so a test that needs the text
    // accepted must check parseFast itself.
    auto fast = json::parseFast(text);
    auto reference = nlohmannParse(text);
    if (!fast) return {};  // nlohmann decides what the fast reader leaves to it
    if (!reference) return "accepted what nlohmann refuses: " + fast->dump();
    if (!sameDocument(*fast, *reference))
        return "built " + fast->dump() + " instead of " + reference->dump();
    return {};
}

}  // namespace

TEST(JsonFastParse, AgreesWithNlohmannOnEveryKindOfValue) {
    // 18446744073709551615 is 2^64 - 1 and stays an unsigned integer; one more becomes a float, as
    // does -9223372036854775809, one below the lowest signed value.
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
        "18446744073709551616",
        "-9223372036854775809",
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
        // Without this check, a reader that refused the text would pass the next line too.
        ASSERT_TRUE(json::parseFast(text).has_value());
        EXPECT_EQ(disagreement(text), "");
    }
}

TEST(JsonFastParse, LeavesEverythingNlohmannRefusesToIt) {
    // Held as std::string because one case contains a raw NUL byte and needs its explicit length
    // of 3.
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
        EXPECT_FALSE(nlohmannParse(text).has_value()) << "the case itself is valid JSON";
        EXPECT_FALSE(json::parseFast(text).has_value());
    }
}

TEST(JsonFastParse, LeavesTheRareFormsToNlohmannAndParseStillReadsThem) {
    // A byte-order mark and underflow to zero are valid for nlohmann.
    for (const std::string& text : {std::string("\xef\xbb\xbf[1]"), std::string("1e-400")}) {
        SCOPED_TRACE(text.substr(0, 20));
        // The fast reader must decline these texts, yet json::parse must still return the document
        // nlohmann builds from them.
        EXPECT_FALSE(json::parseFast(text).has_value());
        auto doc = json::parse(text);
        ASSERT_TRUE(doc) << doc.error().message;
        EXPECT_TRUE(sameDocument(*doc, *nlohmannParse(text)));
    }
    // Nesting is limited on every path: 256 levels read, one more is refused.
    auto nested = [](int levels) {
        return std::string(static_cast<std::size_t>(levels), '[') +
               std::string(static_cast<std::size_t>(levels), ']');
    };
    EXPECT_TRUE(json::parse(nested(256)));
    // 257 is the first depth past the limit, 300000 lies far beyond it, and the object puts one
    // more level around 300 arrays. The message must be the same for each.
    for (const std::string& text : {nested(257), nested(300000), "{\"a\":" + nested(300) + "}"}) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(json::parse(text).error().message, "json: nesting deeper than 256 levels");
    }
    // After the prefix comes nlohmann's own wording. Columns count from 1, so the stray bracket in
    // [1,] is at column 4.
    EXPECT_EQ(
        json::parse("[1,]").error().message,
        "json: parse error at line 1, column 4: syntax error while parsing value - unexpected "
        "']'; expected '[', '{', or a literal");
}

TEST(JsonFastParse, AgreesWithNlohmannOnRandomDocumentsAndTheirMutations) {
    // The fixed seed makes each run draw the same documents, so a failure can be repeated.
    std::mt19937 random(20261220);
    // Gives 0 to n - 1. n must not be 0, as it is the divisor.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* atoms[] = {"0",     "-0",
                           "12",    "-3.5e-2",
                           "1E9",   "18446744073709551616",
                           "1e308", "true",
                           "false", "null",
                           "\"x\"", "\"\\u00e9\\n\"",
                           "\"\"",  "\"\xc3\xa9\"",
                           "0.1",   "-9223372036854775808"};
    // Kind 0 is an array, 1 an object and 2 an atom. Past depth 4 the kind is forced to 2, so at
    // most five containers nest and the recursion ends. A std::function lets the lambda call
    // itself by name.
    std::function<std::string(int)> document = [&](int depth) -> std::string {
        int kind = depth > 4 ? 2 : pick(3);
        if (kind == 2) return atoms[pick(std::size(atoms))];
        std::string s(1, kind == 0 ? '[' : '{');
        int n = pick(4);
        for (int i = 0; i < n; ++i) {
            if (i) s += pick(4) ? "," : " , ";
            // Three possible keys for up to three members make repeats common, which exercises the
            // rule that the last one wins.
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
        // The line above would pass a refusal, so acceptance is required separately. Mutated texts
        // are not held to this, as many are invalid.
        ASSERT_TRUE(json::parseFast(text).has_value());
        // Mutations: replace, insert or delete one byte.
        for (int m = 0; m < 8 && !text.empty(); ++m) {
            // Starts from the valid text each time, so mutations do not pile up.
            std::string mutated = text;
            // Points at an existing byte, so an insertion never lands after the last one. With the
            // text 12, index 1 and the noise byte '.', replacing gives 1., inserting gives 1.2 and
            // deleting gives 1; nlohmann refuses the first of these.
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
