// Request heads, apart from any socket. What the reader accepts keeps every rule it states:
// limits, field syntax, one unambiguous framing, the keep-alive the client asked for; what it
// refuses is refused with one of the statuses it names. Under small limits, so that the
// mutations reach them.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "check.h"
#include "internal/platform/http_request_head.h"
#include "internal/platform/text.h"

namespace {

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!isTokenChar(c)) return false;
    return true;
}

// Whether a comma-separated value lists the token (without regard to case).
bool lists(std::string_view value, std::string_view token) {
    while (true) {
        std::size_t comma = value.find(',');
        if (platform::equalsNoCase(platform::trimBlanks(value.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos) return false;
        value.remove_prefix(comma + 1);
    }
}

// The value of a text of decimal digits (leading zeros allowed), or none.
std::optional<std::size_t> decimal(std::string_view s) {
    std::size_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size() || s.front() == '+')
        return std::nullopt;
    return v;
}

const http::ServerLimits& limits() {
    static const http::ServerLimits l = [] {
        http::ServerLimits s;
        s.maxRequestLineBytes = 200;
        s.maxHeaderBytes = 400;
        s.maxHeaderCount = 8;
        s.maxBodyBytes = 1000;
        return s;
    }();
    return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto head = http::parseRequestHead(text, limits());
    if (!head) {
        int s = head.error().status;
        check(s == 400 || s == 413 || s == 414 || s == 431 || s == 501 || s == 505);
        return 0;
    }
    const http::Request& r = head->request;
    check(isToken(r.method));
    check(r.version == "HTTP/1.1" || r.version == "HTTP/1.0");
    check(!r.target.empty() && r.target.size() <= limits().maxRequestLineBytes);
    for (char c : r.target) check(static_cast<unsigned char>(c) > 0x20 && c != 0x7f);
    check(!r.path.empty() && r.path.front() == '/');
    check(r.headers.size() <= limits().maxHeaderCount);
    for (const auto& field : r.headers) {
        check(isToken(field.name));
        check(field.value.find('\0') == std::string::npos);
        check(field.value.find('\r') == std::string::npos);
        check(field.value.find('\n') == std::string::npos);
        check(platform::trimBlanks(field.value) == field.value);
    }

    const std::size_t lengths = r.headers.count("Content-Length");
    const std::size_t codings = r.headers.count("Transfer-Encoding");
    switch (head->framing) {
        case http::BodyFraming::Chunked:
            check(lengths == 0 && codings == 1 && r.version == "HTTP/1.1");
            check(platform::equalsNoCase(r.headers.value("Transfer-Encoding"), "chunked"));
            break;
        case http::BodyFraming::Length:
            check(codings == 0 && lengths > 0);
            check(head->contentLength > 0 && head->contentLength <= limits().maxBodyBytes);
            for (std::size_t i = 0; i < lengths; ++i)
                check(decimal(r.headers.value("Content-Length", i)) == head->contentLength);
            break;
        case http::BodyFraming::None:
            check(codings == 0);
            for (std::size_t i = 0; i < lengths; ++i)
                check(decimal(r.headers.value("Content-Length", i)) == std::size_t{0});
            break;
    }
    std::string_view connection = r.headers.value("Connection");
    check(head->keepAlive == (r.version == "HTTP/1.0" ? lists(connection, "keep-alive")
                                                      : !lists(connection, "close")));
    // The same bytes read the same way again.
    auto again = http::parseRequestHead(text, limits());
    check(again && again->request.target == r.target && again->framing == head->framing);
    return 0;
}
