#pragma once
// Reading JSON text into wire records with simdjson's DOM parser, by the rules of json.h.
//
// The text is parsed whole (simdjson picks the fastest kernel of the machine at run time, checks
// the grammar and UTF-8, and converts every number with correct rounding), then each record's
// member list walks the parsed values. Errors of the text are simdjson's own words after
// "json: "; a value of the wrong kind is named with its path, as json.h words it.
#include <simdjson.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "internal/platform/json.h"
#include "internal/platform/result.h"

namespace json {

// A value of a parsed text, valid while its Document lives.
using Element = simdjson::dom::element;

// The kind of a value as error texts name it: "null", "bool", "string", "array", "object", or
// "number" followed by the number ("number 1.5").
std::string kindName(Element v);

// The error for `v` read as `wanted`, or success for a null, which leaves the field as it is.
platform::Result<void> nullOrWrongKind(Element v, const Path& at, std::string_view wanted);

// The leaves, inline: a chart answer holds some 1,800 numbers, and a call per number cost a
// third of the instructions spent walking the records.
inline platform::Result<void> read(Element v, std::string& out, const Path& at) {
    std::string_view s;
    if (v.get_string().get(s) != simdjson::SUCCESS) return nullOrWrongKind(v, at, "text");
    out.assign(s);
    return {};
}

inline platform::Result<void> read(Element v, bool& out, const Path& at) {
    if (v.get_bool().get(out) != simdjson::SUCCESS) return nullOrWrongKind(v, at, "bool");
    return {};
}

// Integers read as their double; the parser refuses numbers beyond the double range.
inline platform::Result<void> read(Element v, double& out, const Path& at) {
    if (v.get_double().get(out) != simdjson::SUCCESS) return nullOrWrongKind(v, at, "number");
    return {};
}

// A fraction, an exponent or an unsigned integer beyond the signed range is refused.
inline platform::Result<void> read(Element v, std::int64_t& out, const Path& at) {
    if (v.type() != simdjson::dom::element_type::INT64) return nullOrWrongKind(v, at, "integer");
    out = v.get_int64().value_unsafe();
    return {};
}

// The value as a document of its own.
platform::Result<void> read(Element v, Value& out, const Path& at);

// The list `v` holds; nothing for null, an error for any other kind.
platform::Result<std::optional<simdjson::dom::array>> listIn(Element v, const Path& at);

template <class Begin, class Item>
platform::Result<void> forEachItem(Element v, const Path& at, Begin&& begin, Item&& item) {
    auto list = listIn(v, at);
    if (!list) return std::unexpected(list.error());
    if (!*list) return {};
    begin((*list)->size());
    std::size_t index = 0;
    for (Element e : **list) {
        if (auto r = item(e, index++); !r) return r;
    }
    return {};
}

// Lists of numbers, the bulk of a chart answer, in one loop that names the element only in an
// error. The leaves' own rules decide.
template <class T>
requires std::is_arithmetic_v<T> platform::Result<void> read(Element v, std::vector<T>& out,
                                                             const Path& at) {
    auto list = listIn(v, at);
    if (!list) return std::unexpected(list.error());
    if (!*list) return {};
    out.clear();
    out.reserve((*list)->size());
    for (Element e : **list) {
        T x{};
        if (!read(e, x, at)) [[unlikely]]
            return read(e, x, Path(at, out.size()));
        out.push_back(x);
    }
    return {};
}

template <class Item>
platform::Result<void> forEachMember(Element v, const Path& at, std::string_view wanted,
                                     Item&& member) {
    if (v.is_null()) return {};
    simdjson::dom::object object;
    if (v.get_object().get(object) != simdjson::SUCCESS)
        return std::unexpected(typeError(kindName(v), at, wanted));
    for (auto field : object) {
        if (auto r = member(field.key, field.value); !r) return r;
    }
    return {};
}

// One text, parsed. The root and everything reached from it live as long as the Document,
// which holds the parser (and its buffers) until it ends; Documents may overlap on any thread.
class Document {
  public:
    explicit Document(std::string_view text);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The document's value, or the parse error.
    const platform::Result<Element>& root() const { return root_; }

  private:
    std::unique_ptr<simdjson::dom::parser> parser_;
    platform::Result<Element> root_;
};

// Parses `text` and reads it as a T.
template <class T>
platform::Result<T> decode(std::string_view text) {
    Document doc(text);
    if (!doc.root()) return std::unexpected(doc.root().error());
    T out{};
    if (auto r = read(*doc.root(), out, Path{}); !r) return std::unexpected(r.error());
    return out;
}

}  // namespace json
