// The JSON layer: the reading rules every wire record relies on, and the writer's exact output.
#include "internal/platform/json.h"

#include <gtest/gtest.h>

#include "internal/platform/json_read.h"

#include <cmath>

namespace {

struct Inner {
    std::vector<double> values;
    std::vector<std::int64_t> counts;
};

// The initialisers matter: a key absent from the text leaves its field as it was, and the tests
// expect 0 and false there.
struct Outer {
    std::string name;
    double price = 0;
    std::int64_t count = 0;
    bool flag = false;
    Inner inner;
    std::map<std::string, Inner> byKey;
};

// Overloaded on the type of the target, and used for the inner member as well as for each value of
// byKey. The path passed along is what lets an error name a nested place such as
// byKey.k.counts[0].
template <class Source>
platform::Result<void> read(const Source& v, Inner& out, const json::Path& at) {
    return json::readObject(v, at, json::member("values", out.values),
                            json::member("counts", out.counts));
}

template <class Source>
platform::Result<void> read(const Source& v, Outer& out, const json::Path& at) {
    // The order of this list decides which failure is reported: price stands before count, so it
    // is named first even when count comes first in the text.
    return json::readObject(v, at, json::member("name", out.name), json::member("price", out.price),
                            json::member("count", out.count), json::member("flag", out.flag),
                            json::member("inner", out.inner), json::member("byKey", out.byKey));
}

}  // namespace

TEST(JsonReading, UnknownKeysAreIgnoredAndMissingKeysAndNullsGiveEmptyValues) {
    auto r = json::decode<Outer>(R"({"name":null,"extra":{"deep":[1,2]},"price":1.5,
        "inner":{"values":[1.25,null,3],"counts":[null,7]},"byKey":{"a":null,"b":{"values":[2]}}})");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->name, "");
    EXPECT_EQ(r->price, 1.5);
    EXPECT_EQ(r->count, 0);
    EXPECT_FALSE(r->flag);
    // A null inside a list keeps its place as 0 instead of being dropped, so later elements keep
    // their index.
    EXPECT_EQ(r->inner.values, (std::vector<double>{1.25, 0, 3}));
    EXPECT_EQ(r->inner.counts, (std::vector<std::int64_t>{0, 7}));
    // The null value of "a" still makes an entry. The size is checked first because operator[]
    // below would insert a missing key.
    ASSERT_EQ(r->byKey.size(), 2u);
    EXPECT_TRUE(r->byKey["a"].values.empty());
    EXPECT_EQ(r->byKey["b"].values, (std::vector<double>{2}));

    // Of a repeated key the last counts, whatever came before it.
    auto repeated = json::decode<Outer>(R"({"price":"x","price":2,"byKey":{"a":[],"a":{}}})");
    // The first price is a string and the first "a" an array; either would fail the parse if it
    // were read.
    ASSERT_TRUE(repeated) << repeated.error().message;
    EXPECT_EQ(repeated->price, 2);
    EXPECT_EQ(repeated->byKey.size(), 1u);

    auto nullDoc = json::decode<Outer>("null");
    ASSERT_TRUE(nullDoc);
    EXPECT_EQ(nullDoc->name, "");
}

TEST(JsonReading, AValueOfTheWrongTypeFailsTheWholeParse) {
    struct Case {
        const char* doc;
        const char* path;  // named in the error text
    };
    // An integer field takes neither a fraction nor an exponent, so 1.0 and 1e3 fail although
    // their values are whole. 9223372036854775808 is one above the largest signed 64-bit value.
    for (const Case& c : {
             Case{R"({"price":"12.5"})", "price"},
             Case{R"({"name":5})", "name"},
             Case{R"({"flag":1})", "flag"},
             Case{R"({"count":1.5})", "count"},
             Case{R"({"count":1.0})", "count"},
             Case{R"({"count":1e3})", "count"},
             Case{R"({"count":9223372036854775808})", "count"},
             Case{R"({"inner":{"values":{"a":1}}})", "inner.values"},
             Case{R"({"inner":{"values":[1,"2"]}})", "inner.values[1]"},
             Case{R"({"inner":[]})", "inner"},
             Case{R"({"byKey":[1]})", "byKey"},
             Case{R"({"byKey":{"k":{"counts":[0.5]}}})", "byKey.k.counts[0]"},
             Case{R"({"price":1e400})", "number"},  // out of range: refused by the parser
             // The first failure in the order of the member list is named, not in the text's.
             Case{R"({"count":"x","price":"y"})", "price"},
             // Of a repeated key only the last is read.
             Case{R"({"name":"x","name":1})", "name"},
             Case{R"([1,2])", "value"},
         }) {
        auto r = json::decode<Outer>(c.doc);
        ASSERT_FALSE(r) << c.doc;
        // Looks for the path anywhere in the message, so the rest of the wording may change.
        EXPECT_NE(r.error().message.find(c.path), std::string::npos)
            << c.doc << " -> " << r.error().message;
    }
}

TEST(JsonReading, TextThatIsNotOneJsonDocumentFails) {
    for (const char* doc : {"", "not json", "{\"name\":\"x\"", "{} {}", "{\"a\":1,}"}) {
        auto r = json::decode<Outer>(doc);
        ASSERT_FALSE(r) << doc;
        // Searching from position 0 with rfind can match just at the start, which makes this a
        // prefix test.
        EXPECT_EQ(r.error().message.rfind("json: ", 0), 0u) << r.error().message;
    }
    // The integer limits themselves still read.
    auto edge = json::decode<Outer>(R"({"count":-9223372036854775808})");
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->count, std::numeric_limits<std::int64_t>::min());
}

TEST(JsonReading, DocumentsOnOneThreadMayOverlapAndLargeTextsRead) {
    json::Document first(R"({"name":"first"})");
    json::Document second(R"({"name":"second"})");
    // Both documents are parsed before either is read, so a second parse that overwrote the first
    // one's values would show below.
    ASSERT_TRUE(first.root() && second.root());
    Outer a, b;
    ASSERT_TRUE(read(*first.root(), a, json::Path{}));
    ASSERT_TRUE(read(*second.root(), b, json::Path{}));
    EXPECT_EQ(a.name, "first");
    EXPECT_EQ(b.name, "second");

    // Beyond what the thread's parser keeps buffers for.
    std::string values;
    // Builds 1.0,1.1 up to 1.9 over and over, about 400000 characters. Element 99999 is 1.9
    // because 99999 % 10 is 9.
    for (int i = 0; i < 100000; ++i) values += (i ? ",1." : "1.") + std::to_string(i % 10);
    auto large = json::decode<Outer>(R"({"inner":{"values":[)" + values + "]}}");
    ASSERT_TRUE(large) << large.error().message;
    ASSERT_EQ(large->inner.values.size(), 100000u);
    EXPECT_EQ(large->inner.values[99999], 1.9);
    // A small text must still read after the large one on the same thread.
    EXPECT_EQ(json::decode<Outer>(R"({"count":3})")->count, 3);
}

TEST(JsonWriting, KeysAscendEscapesAreHtmlSafeAndNumbersAreShortest) {
    json::Value v = json::Value::object();
    // Keys are set out of order on purpose. They come out in byte order, so "Beta" precedes
    // "alpha", upper case sorting before lower case.
    v["zeta"] = 2.0;
    v["alpha"] = 0.3;
    v["Beta"] = "<b>&\"quoted\"\\\n\t\x01";
    v["mid"] = json::Value::object();
    // Marks where the notation changes: 0.000001 is written out but 1e-7 keeps its exponent, as
    // does 1e21. Negative zero keeps its sign.
    v["list"] = json::Value::array({1, -7, 1e21, 1e-7, 123456789.125, 0.000001, -0.0});
    // This is 2^53 + 1, which a double cannot hold; passing through one would give
    // 9007199254740992.
    v["big"] = std::int64_t{9007199254740993};
    // A list made up of pairs that start with a string becomes an object, not an array.
    v["nested"] = {{"b", true}, {"a", nullptr}};
    // answer ends its text with a line break; write, used below, does not.
    EXPECT_EQ(json::answer(v),
              R"({"Beta":"\u003cb\u003e\u0026\"quoted\"\\\n\t\u0001","alpha":0.3,)"
              R"("big":9007199254740993,"list":[1,-7,1e+21,1e-7,123456789.125,0.000001,-0],)"
              R"("mid":{},"nested":{"a":null,"b":true},"zeta":2})"
              "\n");
    EXPECT_EQ(json::write(json::Value()), "null");
    EXPECT_EQ(json::formatNumber(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(json::formatNumber(100), "100");
    EXPECT_EQ(json::formatNumber(1.5e300), "1.5e+300");
    // JSON has no form for NaN, so null takes its place.
    EXPECT_EQ(json::formatNumber(std::nan("")), "null");
}

TEST(JsonWriting, ScriptLiteralsCannotEndAScriptOrBreakALine) {
    // U+2028 and U+2029 end a line in older script parsers; invalid UTF-8 becomes U+FFFD.
    EXPECT_EQ(json::write(json::Value("</script><!--\xe2\x80\xa8\xe2\x80\xa9 & \xc3\xa4\xff")),
              R"("\u003c/script\u003e\u003c!--\u2028\u2029 \u0026 ä\ufffd")");
    EXPECT_EQ(json::write(json::Value("x\xe2\x80\xa8y")), R"("x\u2028y")");
}
