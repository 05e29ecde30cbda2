/*
 * Translates between plain text and its percent-encoded form with one decoding loop and one
 * encoding loop. Form lookup splits its text before decoding the pieces; the other public
 * functions differ only in how they treat a plus sign or in which characters they leave unescaped.
 * Nothing is shared between calls.
 */
#include "internal/platform/url.h"

#include "internal/platform/text.h"

namespace http {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

std::string decode(std::string_view s, bool plusIsBlank) {
    using platform::hexDigitValue;
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+' && plusIsBlank) {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < s.size() && hexDigitValue(s[i + 1]) >= 0 &&
                   hexDigitValue(s[i + 2]) >= 0) {
            out.push_back(
                static_cast<char>(hexDigitValue(s[i + 1]) * 16 + hexDigitValue(s[i + 2])));
            // The loop's own step passes the percent sign, so both digits are skipped here. Output
            // is not read again: "%2541" gives "%41", not "A".
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string percentDecode(std::string_view s) {
    return decode(s, false);
}

std::string decodeQueryComponent(std::string_view s) {
    return decode(s, true);
}

std::optional<std::string> findFormValue(std::string_view form, std::string_view name) {
    while (!form.empty()) {
        std::size_t amp = form.find('&');
        std::string_view pair = form.substr(0, amp);
        form = amp == std::string_view::npos ? std::string_view{} : form.substr(amp + 1);
        if (pair.empty()) continue;
        // Only the first equals sign separates, so "a=b=c" has the value "b=c".
        std::size_t eq = pair.find('=');
        std::string_view key = pair.substr(0, eq);
        std::string_view value =
            eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        // Decoding after the split keeps escaped separators as data: "a=1%262" gives "1&2" for a.
        if (decodeQueryComponent(key) == name) return decodeQueryComponent(value);
    }
    return std::nullopt;
}

std::string percentEncode(std::string_view s, std::string_view keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    // Unsigned, so that the shift below yields 0 to 15 for bytes above 127 too.
    for (unsigned char c : s) {
        if (unreserved(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string encodePathSegment(std::string_view s) {
    return percentEncode(s);
}

std::string encodeQueryValue(std::string_view s) {
    return percentEncode(s);
}

std::string encodeRawQuery(std::string_view query) {
    // The percent sign is kept, so escapes already present are not escaped twice.
    return percentEncode(query, "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
}

std::string encodePath(std::string_view path) {
    // The percent sign is not kept, so the path must come in decoded: "%20" would become "%2520".
    return percentEncode(path, "/!$&'()*+,;=:@");
}

}  // namespace http
