/*
 * Builds HTML in a string buffer and escapes each value for the place it lands in: text,
 * attribute, URL or script. The Writer's output methods check for a held error, append, and then
 * let afterWrite() pass the buffer to the sink once it has reached the chunk size. The first
 * failure, from a component or from the sink, stays in the writer, turns later writes into no-ops
 * and is reported by status(). A streaming caller must end with flush(), or the last partial chunk
 * stays in the buffer.
 */
#include "internal/platform/html.h"

#include <array>
#include <charconv>

namespace html {

namespace {

// Replacement text per byte; empty for bytes written as they are.
constexpr std::array<std::string_view, 256> makeEscapes() {
    // The views point at string literals, which live as long as the program, so the table can be
    // computed at compile time and needs no allocation.
    std::array<std::string_view, 256> t{};
    t['&'] = "&amp;";
    t['<'] = "&lt;";
    t['>'] = "&gt;";
    t['"'] = "&#34;";
    t['\''] = "&#39;";
    return t;
}
constexpr auto kEscapes = makeEscapes();

// Unlike std::tolower this ignores the locale, so scheme comparison is the same everywhere.
char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSchemeChar(char c, bool first) {
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The decimal digits of an integer (with its sign), written into `out`.
template <class Integer>
void appendDecimal(std::string& out, Integer value) {
    // The longest 64-bit values take 20 characters, sign included, so to_chars() cannot run out of
    // room. It writes no terminating NUL; res.ptr marks the end.
    char digits[24];
    auto res = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, res.ptr);
}

}  // namespace

// Copies runs of plain bytes in one go. For "a<b" it appends "a" and "&lt;" at i = 1, sets start
// to 2, and the last line adds "b".
void appendEscaped(std::string& out, std::string_view value) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative indexes where char is
        // signed. Their entries are empty, so they pass unchanged.
        std::string_view rep = kEscapes[static_cast<unsigned char>(value[i])];
        if (rep.empty()) continue;
        out.append(value.data() + start, i - start);
        out.append(rep);
        start = i + 1;
    }
    out.append(value.data() + start, value.size() - start);
}

std::string escape(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 16);
    appendEscaped(out, value);
    return out;
}

// Works from a list of allowed schemes, so an unknown one is refused. An empty URL counts as
// relative and is accepted.
bool isSafeUrl(std::string_view url) {
    // Browsers drop leading and trailing blanks and control characters and ignore tabs and line
    // breaks anywhere, so "  java\tscript:" still runs script. Rather than imitate that, any
    // control character makes the URL unsafe; surrounding blanks are looked through.
    for (char c : url) {
        // As a signed char, a UTF-8 byte would be negative and be taken for a control character.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return false;
    }
    while (!url.empty() && url.front() == ' ') url.remove_prefix(1);

    // A scheme is a letter followed by letters, digits, "+", "-" or "."; it ends at the first
    // ":" that comes before any "/", "?" or "#". Without one the URL is relative.
    std::size_t end = url.find_first_of(":/?#");
    // In "details?t=1:2" the "?" comes first, so the later colon is no scheme separator; in
    // "javascript:x" the colon comes first and the scheme is checked.
    if (end == std::string_view::npos || url[end] != ':') return true;
    std::string_view scheme = url.substr(0, end);
    if (scheme.empty()) return false;  // ":foo" is not something a page link should carry
    std::string lower;
    lower.reserve(scheme.size());
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        // Not a scheme in the URL grammar: a browser reads the whole thing as a relative path.
        if (!isSchemeChar(scheme[i], i == 0)) return true;
        lower.push_back(asciiLower(scheme[i]));
    }
    // Schemes ignore case, hence the comparison in lower case: "HTTPS:" is accepted as "https".
    return lower == "http" || lower == "https" || lower == "mailto" || lower == "tel";
}

// The result may view the caller's own text, so it must not outlive that text.
std::string_view safeUrl(std::string_view url) {
    return isSafeUrl(url) ? url : kUnsafeUrl;
}

void appendScriptString(std::string& out, std::string_view value) {
    static constexpr char kHex[] = "0123456789abcdef";
    auto unicodeEscape = [&](unsigned code) {
        out.append("\\u");
        out.push_back(kHex[(code >> 12) & 15]);
        out.push_back(kHex[(code >> 8) & 15]);
        out.push_back(kHex[(code >> 4) & 15]);
        out.push_back(kHex[code & 15]);
    };
    out.push_back('"');
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto c = static_cast<unsigned char>(value[i]);
        // `continue` moves on to the next byte of the loop; only the default case reaches the
        // checks below the switch.
        switch (c) {
            case '"':
                out.append("\\\"");
                continue;
            case '\\':
                out.append("\\\\");
                continue;
            case '\n':
                out.append("\\n");
                continue;
            case '\r':
                out.append("\\r");
                continue;
            case '\t':
                out.append("\\t");
                continue;
            case '<':
            case '>':
            case '&':
                unicodeEscape(c);
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7f) {
            unicodeEscape(c);
        } else if (c == 0xE2 && i + 2 < value.size() &&
                   static_cast<unsigned char>(value[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(value[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(value[i + 2]) == 0xA9)) {
            // U+2028 and U+2029 end a line inside older JavaScript string literals.
            unicodeEscape(static_cast<unsigned char>(value[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
            // The character takes three bytes, E2 80 A8 or E2 80 A9. Two are skipped here and the
            // loop's own step takes the third.
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
}

// With no sink set, afterWrite() does not send, so the buffer grows until take().
Writer::Writer(std::size_t reserve) {
    buffer_.reserve(reserve);
}

Writer::Writer(Sink sink, std::size_t chunk) : sink_(std::move(sink)), chunk_(chunk) {
    // A write is appended whole before the size is tested, so the buffer overshoots the chunk.
    // Half a chunk extra, 24 KiB for the default 16, often saves a reallocation.
    buffer_.reserve(chunk + chunk / 2);
}

Writer& Writer::raw(Literal markup) {
    if (!ok()) return *this;
    buffer_.append(markup.view());
    afterWrite();
    return *this;
}

Writer& Writer::text(std::string_view value) {
    if (!ok()) return *this;
    appendEscaped(buffer_, value);
    afterWrite();
    return *this;
}

Writer& Writer::number(std::uint64_t value) {
    if (!ok()) return *this;
    appendDecimal(buffer_, value);
    afterWrite();
    return *this;
}

Writer& Writer::number(std::int64_t value) {
    if (!ok()) return *this;
    appendDecimal(buffer_, value);
    afterWrite();
    return *this;
}

Writer& Writer::attr(Literal name, std::string_view value) {
    if (!ok()) return *this;
    buffer_.push_back(' ');
    buffer_.append(name.view());
    buffer_.append("=\"");
    appendEscaped(buffer_, value);
    buffer_.push_back('"');
    afterWrite();
    return *this;
}

// The check has to see the raw URL; attr() escapes what comes out of it afterwards.
Writer& Writer::href(Literal name, std::string_view url) {
    return attr(name, safeUrl(url));
}

Writer& Writer::scriptString(std::string_view value) {
    if (!ok()) return *this;
    appendScriptString(buffer_, value);
    afterWrite();
    return *this;
}

// Replaces bytes without parsing, so the input must already be valid JSON. A JSON parser turns the
// escapes back into the same characters, and no quotes are added, unlike scriptString().
Writer& Writer::jsonData(std::string_view json) {
    if (!ok()) return *this;
    for (char c : json) {
        switch (c) {
            case '<':
                buffer_.append("\\u003c");
                break;
            case '>':
                buffer_.append("\\u003e");
                break;
            case '&':
                buffer_.append("\\u0026");
                break;
            default:
                buffer_.push_back(c);
        }
    }
    afterWrite();
    return *this;
}

Writer& Writer::render(const Component& component) {
    if (!ok()) return *this;
    // Calling an empty std::function would throw; it is recorded as an ordinary failure instead.
    if (!component) {
        fail(platform::Error{"empty component"});
        return *this;
    }
    // A component often returns this writer's own status(), in which case the error is already
    // held and need not be recorded again.
    if (auto r = component(*this); !r && ok()) fail(r.error());
    return *this;
}

void Writer::fail(platform::Error error) {
    if (!error_) error_ = std::move(error);
}

platform::Result<void> Writer::status() const {
    if (error_) return std::unexpected(*error_);
    return {};
}

// Callers must have checked that a sink is set. After a failed send the buffer keeps its content,
// but the held error stops it from being sent again.
void Writer::sendBuffer() {
    if (buffer_.empty()) return;
    if (auto r = sink_(buffer_); !r) {
        fail(r.error());
        return;
    }
    buffer_.clear();
}

platform::Result<void> Writer::flush() {
    if (sink_ && ok()) sendBuffer();
    return status();
}

// Output written before a failure is dropped with the writer, so the caller gets no half page.
platform::Result<std::string> renderToString(const Component& component, std::size_t reserve) {
    Writer w(reserve);
    w.render(component);
    if (auto r = w.status(); !r) return std::unexpected(r.error());
    return w.take();
}

}  // namespace html
