#pragma once
// The HTML writer every page renders into. Values go through text()/attr()/href(), which escape
// them; markup goes through raw(), which only accepts string literals, so a value from a request
// or the database can never be written unescaped by mistake.
//
// Writes are chained; the first failure is kept and every later write is skipped, so a component
// renders straight through and returns status() at its end.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "internal/platform/result.h"

namespace html {

// Markup written verbatim. The constructor is consteval: only text known at compile time (string
// literals) can become a Literal.
class Literal {
  public:
    template <std::size_t N>
    consteval Literal(const char (&s)[N]) : text_(s, N - 1) {}  // NOLINT: implicit by design

    constexpr std::string_view view() const { return text_; }

  private:
    std::string_view text_;
};

class Writer;

// A renderable piece of a page. It writes into the writer and reports the first failure.
using Component = std::function<platform::Result<void>(Writer&)>;

// Where a writer sends its output when it streams: called with each filled chunk and at flush().
using Sink = std::function<platform::Result<void>(std::string_view)>;

// Escapes & < > " ' for element text and quoted attribute values.
void appendEscaped(std::string& out, std::string_view value);
std::string escape(std::string_view value);

// The URL check of href(): relative references (/portfolio/7, ?q=1, #, details?stock=X) and
// absolute URLs with the schemes http, https, mailto and tel are kept; anything else (javascript:,
// data:, vbscript:, unknown schemes, URLs with control characters) becomes kUnsafeUrl.
inline constexpr std::string_view kUnsafeUrl = "about:invalid#unsafe-url";
bool isSafeUrl(std::string_view url);
std::string_view safeUrl(std::string_view url);

// A JavaScript string literal (double-quoted JSON string) that can be placed inside a <script>
// element: besides the JSON escapes, < > & and U+2028/U+2029 are written as \u escapes, so the
// value can end neither the string nor the script element.
void appendScriptString(std::string& out, std::string_view value);

class Writer {
  public:
    // Buffers the whole document; take() hands it over.
    explicit Writer(std::size_t reserve = 16 * 1024);
    // Streams: whenever the buffer holds at least `chunk` bytes it is passed to the sink. A failed
    // sink write becomes the writer's error.
    Writer(Sink sink, std::size_t chunk = 16 * 1024);

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Literal markup.
    Writer& raw(Literal markup);
    // Element text, escaped.
    Writer& text(std::string_view value);
    // A decimal number (needs no escaping).
    Writer& number(std::uint64_t value);
    Writer& number(std::int64_t value);
    Writer& number(int value) { return number(static_cast<std::int64_t>(value)); }
    Writer& number(unsigned value) { return number(static_cast<std::uint64_t>(value)); }
    // ` name="value"` with the value escaped.
    Writer& attr(Literal name, std::string_view value);
    // ` name="value"` with the value passed through the URL check, then escaped.
    Writer& href(Literal name, std::string_view url);
    Writer& href(std::string_view url) { return href("href", url); }
    // A JavaScript string literal (see appendScriptString), for inline scripts only.
    Writer& scriptString(std::string_view value);
    // JSON text for the body of a <script type="application/json"> element: "<", ">" and "&"
    // (which JSON has only inside strings) are written as \u escapes, so that the data can never
    // end the element, whatever its strings hold.
    Writer& jsonData(std::string_view json);

    // Renders a child component unless the writer has already failed (a streaming writer also
    // when the client has gone: its sink's write failed).
    Writer& render(const Component& component);

    // Records a failure: the first one is kept, later writes are skipped.
    void fail(platform::Error error);
    bool ok() const { return !error_.has_value(); }
    platform::Result<void> status() const;

    // Streams the rest of the buffer to the sink (no-op for a buffering writer).
    platform::Result<void> flush();

    // The buffered output (a streaming writer holds only what was not yet sent).
    std::string_view view() const { return buffer_; }
    std::string take() { return std::move(buffer_); }

  private:
    void afterWrite() {
        if (sink_ && buffer_.size() >= chunk_) sendBuffer();
    }
    void sendBuffer();

    std::string buffer_;
    Sink sink_;
    std::size_t chunk_ = 0;
    std::optional<platform::Error> error_;
};

// Renders a component into a fresh buffer: the complete document or the first error.
platform::Result<std::string> renderToString(const Component& component,
                                             std::size_t reserve = 32 * 1024);

}  // namespace html
