// Chunked request bodies, differential: a strict decoder written from the message grammar
// decides what the bytes mean, and the server must agree. Where the decoder reads a body, the
// server answers 200 with exactly that body; where it refuses (or the bytes end early), the
// server must not answer 200, since it would then read a body other than the one a strict peer
// in front of it read, and the bytes after it as another request.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "exchange.h"
#include "internal/platform/http.h"

namespace {

constexpr std::size_t kMaxBody = 1 << 20;  // the server's default body limit
constexpr std::size_t kMaxLine = 4096;     // a size or trailer line, without its line end
constexpr std::size_t kMaxTrailers = 100;  // as many as header fields

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexValue(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}
// One line ending in LF, at most kMaxLine bytes before the LF; a CR right before the LF is part
// of the line end. What a size line's extension holds is not looked at: it means nothing here,
// which is what the grammar's rule for a bare CR in it asks of a recipient.
std::optional<std::string_view> line(std::string_view in, std::size_t& pos) {
    std::size_t eol = in.find('\n', pos);
    if (eol == std::string_view::npos || eol - pos > kMaxLine) return std::nullopt;
    std::string_view l = in.substr(pos, eol - pos);
    if (l.ends_with('\r')) l.remove_suffix(1);
    pos = eol + 1;
    return l;
}

// A trailer field as a header field: a token, a colon, a value without NUL or CR.
bool isField(std::string_view l) {
    std::size_t colon = l.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    for (char c : l.substr(0, colon))
        if (!isTokenChar(c)) return false;
    std::string_view value = l.substr(colon + 1);
    return value.find('\0') == std::string_view::npos && value.find('\r') == std::string_view::npos;
}

std::optional<std::string> strictChunked(std::string_view in) {
    std::string body;
    std::size_t pos = 0;
    while (true) {
        auto sizeLine = line(in, pos);
        if (!sizeLine) return std::nullopt;
        std::string_view l = *sizeLine;
        std::size_t i = 0;
        std::uint64_t size = 0;
        while (i < l.size() && isHex(l[i])) {
            size = size * 16 + static_cast<std::uint64_t>(hexValue(l[i]));
            if (size > kMaxBody) return std::nullopt;  // beyond any body the server takes
            ++i;
        }
        if (i == 0) return std::nullopt;
        while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) ++i;
        if (i < l.size() && l[i] != ';') return std::nullopt;  // only an extension may follow
        if (size == 0) break;
        if (size > kMaxBody - body.size()) return std::nullopt;
        if (in.size() - pos < size) return std::nullopt;
        body.append(in.substr(pos, size));
        pos += size;
        auto end = line(in, pos);
        if (!end || !end->empty()) return std::nullopt;
    }
    for (std::size_t n = 0;; ++n) {
        auto trailer = line(in, pos);
        if (!trailer) return std::nullopt;
        if (trailer->empty()) return body;
        if (n >= kMaxTrailers || !isField(*trailer)) return std::nullopt;
    }
}

const http::Router& router() {
    static const http::Router r({{"/", [](const http::Request& req, http::Response& res) {
                                      res.setBody(req.body, "application/octet-stream");
                                  }}});
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string request = "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    request.append(body);
    std::string written = fuzzing::exchange(router(), request);
    fuzzing::Answer answer;
    bool answered = fuzzing::firstAnswer(written, false, answer);
    auto expected = strictChunked(body);
    if (expected) {
        if (!answered || answer.status != 200 || answer.body != *expected) {
            std::fprintf(stderr, "strict reading: %zu bytes; server: %d with %zu bytes\n",
                         expected->size(), answered ? answer.status : 0, answer.body.size());
            std::abort();
        }
    } else if (answered && answer.status == 200) {
        std::fprintf(stderr, "strict reading refuses; server: 200 with %zu bytes\n",
                     answer.body.size());
        std::abort();
    }
    return 0;
}
