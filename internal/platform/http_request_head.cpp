/*
 * Turns the bytes of a request head into a RequestHead, or into a Refusal with the status to
 * answer. parseRequestHead cuts off the first line, checks both size limits and then reads request
 * line, fields and body framing in that order, because the framing rules look at the version and
 * headers stored before them. The first step that fails ends the parse. The helpers work on views
 * into the caller's bytes; what the result keeps is copied into strings, and no state outlives a
 * call.
 */
#include "internal/platform/http_request_head.h"

#include <cctype>
#include <charconv>
#include <string>

#include "internal/platform/text.h"

namespace http {

namespace {

using platform::equalsNoCase;
using platform::startsWithNoCase;
using platform::trimBlanks;

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The view leaves out the literal's terminating NUL, so a NUL byte is no token character.
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view s) {
    // Without this the loop below would accept an empty name or method, as in the field ": value".
    if (s.empty()) return false;
    for (char c : s)
        if (!isTokenChar(c)) return false;
    return true;
}

// Whether a comma-separated header value such as "keep-alive, Upgrade" lists `token`.
bool listsToken(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        std::size_t comma = value.find(',');
        if (equalsNoCase(trimBlanks(value.substr(0, comma)), token)) return true;
        // After the last item there is no comma, and npos + 1 wraps to 0: nothing would be removed
        // and the loop would never end.
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

std::string_view nextLine(std::string_view& rest) {
    std::size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    // A last line without a line end uses up the rest, so callers that loop until it is empty come
    // to an end.
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// The origin-form part ("/path?query") of a request target, or none for a target that names no
// resource of this server's tree. An absolute-form target stands for its path and query; an
// empty path there is "/".
std::optional<std::string_view> originForm(std::string_view target) {
    if (target.starts_with('/')) return target;
    std::size_t schemeEnd = target.find("://");
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    std::string_view scheme = target.substr(0, schemeEnd);
    if (!equalsNoCase(scheme, "http") && !equalsNoCase(scheme, "https")) return std::nullopt;
    std::string_view rest = target.substr(schemeEnd + 3);
    std::size_t authorityEnd = rest.find_first_of("/?");
    if (authorityEnd == 0 || rest.empty()) return std::nullopt;  // no host
    if (authorityEnd == std::string_view::npos) return std::string_view("/");
    if (rest[authorityEnd] == '?') return std::nullopt;  // "http://host?q" has no path to serve
    return rest.substr(authorityEnd);
}

std::expected<void, Refusal> readRequestLine(std::string_view line, Request& req) {
    std::size_t sp1 = line.find(' ');
    std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    // Exactly two spaces are allowed, so a third one, even within the target, is a 400.
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return std::unexpected(Refusal{400});
    std::string_view method = line.substr(0, sp1);
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = line.substr(sp2 + 1);
    if (!isToken(method) || target.empty()) return std::unexpected(Refusal{400});
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be refused
    // as control characters.
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return std::unexpected(Refusal{400});
    auto origin = originForm(target);
    if (!origin) return std::unexpected(Refusal{400});
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        // The size test comes first and keeps the indexing within bounds. "HTTP/2.0" is well
        // formed and gets 505, "HTTP/2" gets 400.
        bool wellFormed = version.size() == 8 && version.starts_with("HTTP/") &&
                          std::isdigit(static_cast<unsigned char>(version[5])) &&
                          version[6] == '.' && std::isdigit(static_cast<unsigned char>(version[7]));
        return std::unexpected(Refusal{wellFormed ? 505 : 400});
    }
    // The query is split off before decoding, so an encoded "%3F" in the path cannot start one.
    // The query itself is stored as sent.
    std::size_t q = origin->find('?');
    req.method = std::string(method);
    req.target = std::string(target);
    req.version = std::string(version);
    req.path = percentDecode(origin->substr(0, q));
    req.query = q == std::string_view::npos ? std::string() : std::string(origin->substr(q + 1));
    return {};
}

std::expected<void, Refusal> readFields(std::string_view fields, const ServerLimits& limits,
                                        Headers& headers) {
    std::size_t count = 0;
    while (!fields.empty()) {
        std::string_view field = nextLine(fields);
        if (field.empty()) break;
        // The count is raised before the comparison: with a limit of 100 the hundredth field is
        // still accepted and the next one refused.
        if (++count > limits.maxHeaderCount) return std::unexpected(Refusal{431});
        auto checked = parseHeaderField(field);
        if (!checked) return std::unexpected(Refusal{400});
        headers.add(std::string(checked->name), std::string(checked->value));
    }
    return {};
}

std::expected<void, Refusal> readFraming(const ServerLimits& limits, RequestHead& head) {
    const Request& req = head.request;
    const std::size_t codings = req.headers.count("Transfer-Encoding");
    const std::size_t lengths = req.headers.count("Content-Length");
    if (codings > 0 && lengths > 0) return std::unexpected(Refusal{400});  // ambiguous framing
    if (codings > 0) {
        // Only a lone "chunked": any other coding (or a second header) would frame the body
        // differently from what is read here.
        if (req.version == "HTTP/1.0" || codings > 1 ||
            !equalsNoCase(req.header("Transfer-Encoding"), "chunked"))
            return std::unexpected(Refusal{501});
        head.framing = BodyFraming::Chunked;
    } else if (lengths > 0) {
        std::string_view first = req.header("Content-Length");
        // Repeated lengths pass only when their text is identical; "5" and "05" already count as
        // differing.
        for (std::size_t i = 1; i < lengths; ++i)
            if (req.headers.value("Content-Length", i) != first)
                return std::unexpected(Refusal{400});
        std::size_t length = 0;
        auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), length);
        // Checked before the range: from_chars also moves past all the digits of a number too
        // large for size_t, so that one goes on to the 413 below, while "12x" and "-1" stop short
        // and get 400.
        if (first.empty() || end != first.data() + first.size())
            return std::unexpected(Refusal{400});
        if (ec == std::errc::result_out_of_range || length > limits.maxBodyBytes)
            return std::unexpected(Refusal{413});
        if (ec != std::errc{}) return std::unexpected(Refusal{400});
        // A declared length of zero keeps the framing at None, and with no body to wait for,
        // expectsContinue stays false too.
        if (length == 0) return {};
        head.framing = BodyFraming::Length;
        head.contentLength = length;
    } else {
        return {};
    }
    head.expectsContinue =
        req.version == "HTTP/1.1" && listsToken(req.header("Expect"), "100-continue");
    return {};
}

}  // namespace

std::optional<FieldView> parseHeaderField(std::string_view line) {
    // The first colon divides the line, so "Host: a:80" has the value "a:80". Both views returned
    // point into the line and are valid only as long as its bytes.
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return std::nullopt;
    std::string_view value = trimBlanks(line.substr(colon + 1));
    if (value.find('\0') != std::string_view::npos || value.find('\r') != std::string_view::npos)
        return std::nullopt;
    return FieldView{line.substr(0, colon), value};
}

std::expected<RequestHead, Refusal> parseRequestHead(std::string_view head,
                                                     const ServerLimits& limits) {
    std::string_view line = nextLine(head);
    if (line.size() > limits.maxRequestLineBytes) return std::unexpected(Refusal{414});
    // The request line is already cut off here, so this measures the fields together with the
    // blank line. At the default limit 16388 bytes pass and 16389 are refused.
    if (head.size() > limits.maxHeaderBytes + 4) return std::unexpected(Refusal{431});

    RequestHead out;
    if (auto r = readRequestLine(line, out.request); !r) return std::unexpected(r.error());
    if (auto r = readFields(head, limits, out.request.headers); !r)
        return std::unexpected(r.error());
    // The path is known by now and goes along with the refusal; a refusal from the two steps
    // before carries none.
    if (auto r = readFraming(limits, out); !r)
        return std::unexpected(Refusal{r.error().status, out.request.path});

    // HTTP/1.0 closes unless the client asks to keep the connection, HTTP/1.1 keeps it unless
    // asked to close; readRequestLine lets no other version get this far.
    std::string_view connection = out.request.header("Connection");
    out.keepAlive = out.request.version == "HTTP/1.0" ? listsToken(connection, "keep-alive")
                                                      : !listsToken(connection, "close");
    return out;
}

}  // namespace http
