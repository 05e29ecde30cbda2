/*
 * Checks percent-decoding, form lookup and percent-encoding, where the part of the URL decides
 * which characters are special.
 */
#include "internal/platform/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(Url, DecodingPathsAndFormComponents) {
    struct Case {
        const char* in;
        const char* path;   // percentDecode
        const char* query;  // decodeQueryComponent
    };
    // The two decoders differ only on the plus sign, which means a space in form data alone.
    // Incomplete or non-hex escapes pass through unchanged.
    const Case cases[] = {
        {"a%20b", "a b", "a b"},
        {"a+b", "a+b", "a b"},
        {"%41%6a%4A", "AjJ", "AjJ"},
        {"%2", "%2", "%2"},
        {"100%", "100%", "100%"},
        {"%zz%4", "%zz%4", "%zz%4"},
        {"%C3%A4", "\xc3\xa4", "\xc3\xa4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(http::percentDecode(c.in), c.path) << c.in;
        EXPECT_EQ(http::decodeQueryComponent(c.in), c.query) << c.in;
    }
    // The explicit length keeps the zero byte, at which a plain C string would end.
    EXPECT_EQ(http::percentDecode("%00x"), std::string("\0x", 2));
}

TEST(Url, FindsTheFirstFormValue) {
    struct Case {
        const char* form;
        const char* name;
        std::optional<std::string> value;
    };
    // Splitting comes before decoding, so %3D%26 yields "=&" as data. Only the first equals sign
    // separates, giving "1=2" for a=1=2.
    const Case cases[] = {
        {"a=1&b=2", "b", "2"},    {"a=1&a=2", "a", "1"},           {"&&a=x+y&", "a", "x y"},
        {"flag&b=1", "flag", ""}, {"n%61me=%3D%26", "name", "=&"}, {"a=1", "A", std::nullopt},
        {"", "a", std::nullopt},  {"a=1=2", "a", "1=2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(http::findFormValue(c.form, c.name), c.value) << c.form << " / " << c.name;
}

TEST(Url, EncodingKeepsOnlyWhatThePlaceAllows) {
    EXPECT_EQ(http::encodeQueryValue("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");
    EXPECT_EQ(http::encodePathSegment("../x y"), "..%2Fx%20y");
    EXPECT_EQ(http::encodePath("/a b/c;d=e/ü?#"), "/a%20b/c;d=e/%C3%BC%3F%23");
    EXPECT_EQ(http::percentEncode("a-b_c.d~", ""), "a-b_c.d~");
    // Existing escapes stay as they are, since encoding their percent sign again would change the
    // meaning.
    EXPECT_EQ(http::encodeRawQuery("?a=%41&b=\"<x>\"|\xc3\xa4"), "?a=%41&b=\"<x>\"|%C3%A4");
}
