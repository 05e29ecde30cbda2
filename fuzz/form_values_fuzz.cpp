// Form and query decoding with the readers of form values (identifier, number, date) and the
// stored-time reader, each against a reference written from its rule.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "internal/handler/form_values.h"
#include "internal/platform/http.h"
#include "internal/platform/time.h"
#include "internal/platform/url.h"

namespace {

// Takes any char value, including the negative ones that std::isdigit must not be given.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decides from the text alone, without arithmetic that could overflow: an identifier is accepted
// exactly when it is all digits and at most 4294967295. An empty text must be refused.
void checkID(std::string_view s) {
    auto id = handler::parseID(s);
    bool digits = !s.empty();
    for (char c : s) digits = digits && isDigit(c);
    // Leading zeros do not count towards the length: "0042" leaves "42", and "000" leaves nothing,
    // which stands for 0 below. Two texts of ten digits compare as their numbers do, so 4294967296
    // is the first one refused.
    std::string_view significant = s.substr(std::min(s.find_first_not_of('0'), s.size()));
    bool fits = significant.size() < 10 ||
                (significant.size() == 10 && significant <= std::string_view("4294967295"));
    check(id.has_value() == (digits && fits));
    if (id) check(std::to_string(*id) == (significant.empty() ? "0" : std::string(significant)));
}

// [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits]
bool isDecimal(std::string_view s) {
    std::size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t mantissa = 0;
    while (i < n && isDigit(s[i])) ++i, ++mantissa;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) ++i, ++mantissa;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "+" do not.
    if (mantissa == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < n && isDigit(s[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    // Anything left over refuses the text, such as the second point in "1.2.3" or a trailing
    // space.
    return i == n;
}

void checkNumber(std::string_view s) {
    auto number = handler::parseNumber(s);
    // The grammar is checked first because strtod alone would also take leading spaces, "inf",
    // "nan" and hexadecimal, and would ignore a tail it cannot read.
    if (!isDecimal(s)) {
        check(!number);
        return;
    }
    double reference = std::strtod(std::string(s).c_str(), nullptr);
    // "1e999" fits the grammar but overflows to infinity, so it must be refused; "1e-999"
    // underflows to a finite value and must be accepted.
    check(number.has_value() == std::isfinite(reference));
    if (number) check(*number == reference || (std::isnan(*number) && std::isnan(reference)));
}

void checkDate(std::string_view s) {
    auto date = handler::parseDate(s);
    bool shape = s.size() == 10 && s[4] == '-' && s[7] == '-';
    // The index is tested before the read, since s may be shorter than ten bytes here.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        shape = shape && i < s.size() && isDigit(s[i]);
    if (!shape) {
        check(!date);
        return;
    }
    // The shape check has left only digits, at most four at a time, so stoi cannot throw.
    int y = std::stoi(std::string(s.substr(0, 4))), m = std::stoi(std::string(s.substr(5, 2))),
        d = std::stoi(std::string(s.substr(8, 2)));
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes days. 1900-02-29 does not exist, 2000-02-29 does.
    bool exists = m >= 1 && m <= 12 && d >= 1 && d <= days[m - 1];
    // A real day outside these years, such as 2262-01-01, must be refused too.
    check(date.has_value() == (exists && y >= 1678 && y <= 2261));
    if (date) {
        check(date->offsetSeconds == 0);
        check(platform::dateText(*date) == s);
        check(platform::civil(*date).hour == 0 && platform::civil(*date).nanos == 0);
    }
}

// A stored time that reads at all writes back to a text that reads as the same time.
void checkStorage(std::string_view s) {
    auto t = platform::parseStorage(s);
    if (!t) return;
    auto again = platform::parseStorage(platform::formatStorage(*t));
    // The times are compared, not the texts, so a stored text need not come back in its own
    // spelling.
    check(again.has_value() && *again == *t);
    // The results are dropped: these two calls only have to get through every time the reader
    // accepts.
    platform::formatRFC3339(*t);
    platform::germanDate(*t);
}

void checkQuery(std::string_view s) {
    std::string decoded = http::decodeQueryComponent(s);
    check(decoded.size() <= s.size());
    // Starts from the decoded text, because s itself may hold escapes in a spelling the encoder
    // would not choose.
    check(http::decodeQueryComponent(http::encodeQueryValue(decoded)) == decoded);
    // Here s is taken as raw bytes, so a percent sign in it must survive encoding and decoding.
    check(http::decodeQueryComponent(http::encodePathSegment(s)) == s);
    http::Request req;
    req.target = "/?" + std::string(s);
    req.query = std::string(s);
    req.body = std::string(s);
    req.headers.add("Content-Type", "application/x-www-form-urlencoded");
    // The query and the form body hold the same text, so the first value of a name is the same.
    check(http::queryValue(req, "name") == http::formValue(req, "name"));
    // A name that is absent and one with an empty value count as the same here.
    check(http::queryValue(req, "name") == http::findFormValue(s, "name").value_or(""));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Empty input gives two empty strings, so every check has to cope with an empty text.
    FuzzedDataProvider in(data, size);
    std::string a = in.ConsumeRandomLengthString(64);
    std::string rest = in.ConsumeRemainingBytesAsString();
    for (std::string_view s : {std::string_view(a), std::string_view(rest)}) {
        checkID(s);
        checkNumber(s);
        checkDate(s);
        checkStorage(s);
        checkQuery(s);
    }
    return 0;
}
