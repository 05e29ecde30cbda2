#pragma once
// JSON reading and writing over nlohmann-json, with the rules that every wire record relies on.
//
// Reading: a record reads the keys it lists and ignores all others; a missing key or a JSON null
// leaves the field at its empty value (0, false, "", empty list or map), also for an element of
// a list; a value of the wrong JSON type fails the whole read (text for a number, an object for
// a list, a fraction or an out-of-range number for an integer).
//
// A record type R takes part by offering, in its own namespace,
//     platform::Result<void> read(const json::Value& v, R& out, const json::Path& at);
// most simply with json::readObject:
//     return json::readObject(v, at, json::member("symbol", out.Symbol),
//                             json::member("regularMarketPrice", out.RegularMarketPrice));
//
// Writing: object keys in ascending byte order, "<", ">", "&", U+2028 and U+2029 escaped as
// \u003c, \u003e, \u0026, \u2028, \u2029, invalid UTF-8 as \ufffd, integers as integers, other
// numbers in the shortest form that reads back to the same value (2.0 as 2, 0.3 as 0.3).
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/result.h"

namespace json {

using Value = nlohmann::json;

// Where a value sits in a document, for error texts; a chain of frames on the caller's stack.
class Path {
  public:
    Path() = default;
    Path(const Path& parent, std::string_view key)
        : parent_(&parent), key_(key), kind_(Kind::Key) {}
    Path(const Path& parent, std::size_t index)
        : parent_(&parent), index_(index), kind_(Kind::Index) {}

    // "chart.result[0].meta.currency"; empty for the document itself.
    std::string text() const;

  private:
    enum class Kind { Root, Key, Index };
    const Path* parent_ = nullptr;
    std::string_view key_;
    std::size_t index_ = 0;
    Kind kind_ = Kind::Root;
};

// Parses a whole document; trailing content is an error.
platform::Result<Value> parse(std::string_view text);

// The error for a value of the wrong kind: "json: cannot unmarshal string into chart.x of type
// number".
platform::Error typeError(const Value& v, const Path& at, std::string_view wanted);

// Leaf readers. A null leaves `out` unchanged (callers start from empty values).
platform::Result<void> read(const Value& v, std::string& out, const Path& at);
platform::Result<void> read(const Value& v, bool& out, const Path& at);
platform::Result<void> read(const Value& v, double& out, const Path& at);
platform::Result<void> read(const Value& v, std::int64_t& out, const Path& at);
// Any value, kept as it is (a field that is declared but not read further).
platform::Result<void> read(const Value& v, Value& out, const Path& at);

template <class T>
platform::Result<void> read(const Value& v, std::vector<T>& out, const Path& at);
template <class T>
platform::Result<void> read(const Value& v, std::map<std::string, T>& out, const Path& at);

// True when `v` is an object whose fields are to be read, false for null; an error otherwise.
platform::Result<bool> beginObject(const Value& v, const Path& at);

// Reads member `key` of the object `obj` into `out`; a missing member leaves `out` empty.
template <class T>
platform::Result<void> field(const Value& obj, std::string_view key, T& out, const Path& at) {
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    return read(*it, out, Path(at, key));
}

template <class T>
struct Member {
    std::string_view key;
    T& ref;
};

template <class T>
Member<T> member(std::string_view key, T& ref) {
    return {key, ref};
}

// Reads an object (or null) member by member, stopping at the first failure.
template <class... T>
platform::Result<void> readObject(const Value& v, const Path& at, Member<T>... members) {
    auto obj = beginObject(v, at);
    if (!obj) return std::unexpected(obj.error());
    if (!*obj) return {};
    platform::Result<void> r;
    bool ok = true;
    ((ok = ok && (r = field(v, members.key, members.ref, at)).has_value()), ...);
    return r;
}

template <class T>
platform::Result<void> read(const Value& v, std::vector<T>& out, const Path& at) {
    if (v.is_null()) return {};
    if (!v.is_array()) return std::unexpected(typeError(v, at, "list"));
    out.clear();
    out.resize(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (auto r = read(v[i], out[i], Path(at, i)); !r) return r;
    }
    return {};
}

template <class T>
platform::Result<void> read(const Value& v, std::map<std::string, T>& out, const Path& at) {
    if (v.is_null()) return {};
    if (!v.is_object()) return std::unexpected(typeError(v, at, "object"));
    for (auto it = v.begin(); it != v.end(); ++it) {
        T item{};
        if (auto r = read(it.value(), item, Path(at, it.key())); !r) return r;
        out.insert_or_assign(it.key(), std::move(item));
    }
    return {};
}

// Parses `text` and reads it as a T.
template <class T>
platform::Result<T> decode(std::string_view text) {
    auto doc = parse(text);
    if (!doc) return std::unexpected(doc.error());
    T out{};
    if (auto r = read(*doc, out, Path{}); !r) return std::unexpected(r.error());
    return out;
}

// The compact text of a value, by the writing rules above.
std::string write(const Value& v);
// The body of a JSON answer: the compact text followed by a line feed.
std::string answer(const Value& v);
// A number in its shortest exact form, as the writer writes it.
std::string formatNumber(double d);
// A quoted JSON string literal safe to place inside an HTML <script> element.
std::string scriptStringLiteral(std::string_view s);

}  // namespace json
