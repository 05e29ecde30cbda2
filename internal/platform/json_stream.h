#pragma once
// Reading a record straight from JSON text, without building the document first, for answers
// that are read on every page view. A record type takes part by writing its `read` as a
// template over the source, so that one member list serves both readers:
//     template <class Source>
//     platform::Result<void> read(Source& v, R& out, const json::Path& at) {
//         return json::readObject(v, at, json::member("symbol", out.Symbol), ...);
//     }
// The rules are those of json.h. This reader only ever answers what the document reader would:
// it gives up (nothing) on anything the document reader might word as an error or read
// differently (invalid JSON, a value of the wrong type, a byte-order mark, deep nesting), and
// the caller then asks the document reader.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/platform/json.h"
#include "internal/platform/json_lexer.h"

namespace json {

// A JSON text being read as records; every read starts at the first character of its value.
class Stream {
  public:
    explicit Stream(std::string_view text) : in(text) {}

    lexing::Lexer in;
    int depth = 0;  // containers entered

    // Counts a container for the time of its reading; false when nesting is too deep.
    class Nested {
      public:
        explicit Nested(Stream& s) : s_(s) { ++s_.depth; }
        ~Nested() { --s_.depth; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;
        bool ok() const { return s_.depth <= lexing::kMaxDepth; }

      private:
        Stream& s_;
    };
};

// The error of this reader: never shown, as the document reader then has its say.
platform::Error streamMismatch();

platform::Result<void> read(Stream& s, std::string& out, const Path& at);
platform::Result<void> read(Stream& s, bool& out, const Path& at);
platform::Result<void> read(Stream& s, double& out, const Path& at);
platform::Result<void> read(Stream& s, std::int64_t& out, const Path& at);
platform::Result<void> read(Stream& s, Value& out, const Path& at);

// Reads a comma-separated list up to `close`, the opening bracket already taken, calling
// `item()` with the lexer at each element's first character.
template <class Item>
platform::Result<void> readList(Stream& s, char close, Item&& item) {
    Stream::Nested nested(s);
    if (!nested.ok()) return std::unexpected(streamMismatch());
    s.in.skipSpace();
    if (s.in.take(close)) return {};
    while (true) {
        if (auto r = item(); !r) return r;
        s.in.skipSpace();
        if (s.in.take(close)) return {};
        if (!s.in.take(',')) return std::unexpected(streamMismatch());
        s.in.skipSpace();
    }
}

// The members of an object up to its closing brace, the brace already taken: `member(key)` is
// called with the lexer at the value.
template <class Member>
platform::Result<void> readMembers(Stream& s, Member&& member) {
    std::string key;
    return readList(s, '}', [&]() -> platform::Result<void> {
        key.clear();
        if (s.in.peek() != '"' || !s.in.string(key)) return std::unexpected(streamMismatch());
        s.in.skipSpace();
        if (!s.in.take(':')) return std::unexpected(streamMismatch());
        s.in.skipSpace();
        return member(key);
    });
}

template <class T>
platform::Result<void> read(Stream& s, std::vector<T>& out, const Path& at) {
    if (s.in.peek() == 'n')
        return s.in.literal("null") ? platform::Result<void>{} : std::unexpected(streamMismatch());
    if (!s.in.take('[')) return std::unexpected(streamMismatch());
    out.clear();
    return readList(s, ']', [&]() {
        out.emplace_back();
        return read(s, out.back(), Path(at, out.size() - 1));
    });
}

template <class T>
platform::Result<void> read(Stream& s, std::map<std::string, T>& out, const Path& at) {
    if (s.in.peek() == 'n')
        return s.in.literal("null") ? platform::Result<void>{} : std::unexpected(streamMismatch());
    if (!s.in.take('{')) return std::unexpected(streamMismatch());
    return readMembers(s, [&](const std::string& key) -> platform::Result<void> {
        T item{};
        if (auto r = read(s, item, Path(at, key)); !r) return r;
        out.insert_or_assign(key, std::move(item));  // the last of a repeated key wins
        return {};
    });
}

// An object (or null) read member by member in the text's order. A member read again starts
// from its empty value, so that the last of a repeated key counts, as in the document.
template <class... T>
platform::Result<void> readObject(Stream& s, const Path& at, Member<T>... members) {
    if (s.in.peek() == 'n')
        return s.in.literal("null") ? platform::Result<void>{} : std::unexpected(streamMismatch());
    if (!s.in.take('{')) return std::unexpected(streamMismatch());
    return readMembers(s, [&](const std::string& key) -> platform::Result<void> {
        bool matched = false;
        platform::Result<void> r;
        auto take = [&](auto& m) {
            if (matched || key != m.key) return;
            matched = true;
            m.ref = std::remove_reference_t<decltype(m.ref)>{};
            r = read(s, m.ref, Path(at, m.key));
        };
        (take(members), ...);
        if (!matched && !s.in.skipValue(s.depth)) return std::unexpected(streamMismatch());
        return r;
    });
}

// The record `text` holds, or nothing when the document reader is to decide.
template <class T>
std::optional<T> decodeStream(std::string_view text) {
    Stream s(text);
    s.in.skipSpace();
    T out{};
    if (!read(s, out, Path{})) return std::nullopt;
    s.in.skipSpace();
    if (!s.in.atEnd()) return std::nullopt;
    return out;
}

}  // namespace json
