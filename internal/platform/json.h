#pragma once
// JSON writing over nlohmann-json, and the reading rules that every wire record relies on.
//
// Reading: a record reads the keys it lists and ignores all others; a missing key or a JSON null
// leaves the field at its empty value (0, false, "", empty list or map), also for an element of
// a list; a value of the wrong JSON type fails the whole read (text for a number, an object for
// a list, a fraction or an out-of-range number for an integer). Of a repeated key the last
// counts. Failures are reported in the order of the record's member list.
//
// A record type R takes part by offering, in its own namespace, one member list written as a
// template over the source of values:
//     template <class Source>
//     platform::Result<void> read(const Source& v, R& out, const json::Path& at) {
//         return json::readObject(v, at, json::member("symbol", out.Symbol),
//                                 json::member("regularMarketPrice", out.RegularMarketPrice));
//     }
// The production source is the parsed text of json_read.h (json::decode); a test may read the
// same record from another library's document to compare the two. A source S offers, found by
// argument-dependent lookup (through S or through Path):
//     Result<void> read(const S&, std::string& | bool& | double& | std::int64_t& | Value&, Path)
//         the leaves, a null leaving the field unchanged;
//     Result<void> forEachItem(const S&, const Path&, begin(count), item(const S&, index))
//         the elements of a list in order (nothing for null, an error for any other kind);
//     Result<void> forEachMember(const S&, const Path&, std::string_view wanted,
//                                member(std::string_view key, const S&))
//         the members of an object in the text's order, repeats included (nothing for null, an
//         error naming `wanted` for any other kind).
// A source is a small handle, copied freely.
//
// Writing: object keys in ascending byte order, "<", ">", "&", U+2028 and U+2029 escaped as
// \u003c, \u003e, \u0026, \u2028, \u2029, invalid UTF-8 as \ufffd, integers as integers, other
// numbers in the shortest form that reads back to the same value (2.0 as 2, 0.3 as 0.3).
#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/platform/result.h"

namespace json {

// A document built in memory: what the writer takes, and a field declared as any JSON value.
using Value = nlohmann::json;

// Deeper nesting than this fails the parse: a wire record nests a handful of levels, and a
// value kept whole (a chart's "error") is copied level by level on the thread's stack.
constexpr std::size_t kMaxDepth = 256;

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

// The error for a value of the wrong kind, named as `kind` ("string", "number 1.5", ...):
// "json: cannot unmarshal string into chart.x of type number".
platform::Error typeError(std::string_view kind, const Path& at, std::string_view wanted);

template <class T>
struct Member {
    std::string_view key;
    T& ref;
};

template <class T>
Member<T> member(std::string_view key, T& ref) {
    return {key, ref};
}

// Reads an object (or null) into the listed members: each from the last occurrence of its key,
// in the order of the list, stopping at the first failure.
template <class S, class... T>
platform::Result<void> readObject(const S& v, const Path& at, Member<T>... members) {
    constexpr std::size_t n = sizeof...(T);
    const std::array<std::string_view, n> keys{members.key...};
    std::array<S, n> found{};
    std::array<bool, n> seen{};
    auto collected = forEachMember(v, at, "object", [&](std::string_view key, const S& value) {
        for (std::size_t i = 0; i < n; ++i) {
            if (keys[i] == key) {
                found[i] = value;
                seen[i] = true;
                break;
            }
        }
        return platform::Result<void>{};
    });
    if (!collected) return collected;
    platform::Result<void> r;
    std::size_t i = 0;
    auto take = [&](auto& m) {
        if (r && seen[i]) r = read(found[i], m.ref, Path(at, m.key));
        ++i;
    };
    (take(members), ...);
    return r;
}

template <class S, class T>
platform::Result<void> read(const S& v, std::vector<T>& out, const Path& at) {
    return forEachItem(
        v, at,
        [&](std::size_t count) {
            out.clear();
            out.reserve(count);
        },
        [&](const S& item, std::size_t index) {
            out.emplace_back();
            return read(item, out.back(), Path(at, index));
        });
}

// A map from the object's keys; read in ascending key order, the last of a repeated key counts.
template <class S, class T>
platform::Result<void> read(const S& v, std::map<std::string, T>& out, const Path& at) {
    std::map<std::string_view, S> last;
    auto collected = forEachMember(v, at, "object", [&](std::string_view key, const S& value) {
        last.insert_or_assign(key, value);
        return platform::Result<void>{};
    });
    if (!collected) return collected;
    for (const auto& [key, value] : last) {
        T item{};
        if (auto r = read(value, item, Path(at, key)); !r) return r;
        out.insert_or_assign(std::string(key), std::move(item));
    }
    return {};
}

// The compact text of a value, by the writing rules above.
std::string write(const Value& v);
// The body of a JSON answer: the compact text followed by a line feed.
std::string answer(const Value& v);
// A number in its shortest exact form, as the writer writes it.
std::string formatNumber(double d);

}  // namespace json
