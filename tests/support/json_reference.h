#pragma once
// nlohmann's reading of a wire record, to compare the production reader with: the same member
// lists (json.h) walk a document that nlohmann parsed, by the same reading rules.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/platform/json.h"
#include "internal/platform/result.h"

namespace testsupport {

// A value of a document parsed by nlohmann.
struct ReferenceValue {
    const nlohmann::json* v = nullptr;
};

// The kind of a value as the reader's error texts name it.
std::string referenceKindName(const nlohmann::json& v);

platform::Result<void> read(ReferenceValue v, std::string& out, const json::Path& at);
platform::Result<void> read(ReferenceValue v, bool& out, const json::Path& at);
platform::Result<void> read(ReferenceValue v, double& out, const json::Path& at);
platform::Result<void> read(ReferenceValue v, std::int64_t& out, const json::Path& at);
platform::Result<void> read(ReferenceValue v, json::Value& out, const json::Path& at);

template <class Begin, class Item>
platform::Result<void> forEachItem(ReferenceValue v, const json::Path& at, Begin&& begin,
                                   Item&& item) {
    if (v.v->is_null()) return {};
    if (!v.v->is_array())
        return std::unexpected(json::typeError(referenceKindName(*v.v), at, "list"));
    begin(v.v->size());
    for (std::size_t i = 0; i < v.v->size(); ++i) {
        if (auto r = item(ReferenceValue{&(*v.v)[i]}, i); !r) return r;
    }
    return {};
}

template <class Member>
platform::Result<void> forEachMember(ReferenceValue v, const json::Path& at,
                                     std::string_view wanted, Member&& member) {
    if (v.v->is_null()) return {};
    if (!v.v->is_object())
        return std::unexpected(json::typeError(referenceKindName(*v.v), at, wanted));
    for (auto it = v.v->begin(); it != v.v->end(); ++it) {
        if (auto r = member(std::string_view(it.key()), ReferenceValue{&it.value()}); !r) return r;
    }
    return {};
}

// nlohmann's parse of `text`, its error worded as nlohmann words it.
platform::Result<nlohmann::json> referenceParse(std::string_view text);

// `text` parsed by nlohmann and read as a T.
template <class T>
platform::Result<T> referenceDecode(std::string_view text) {
    auto doc = referenceParse(text);
    if (!doc) return std::unexpected(doc.error());
    T out{};
    if (auto r = read(ReferenceValue{&*doc}, out, json::Path{}); !r)
        return std::unexpected(r.error());
    return out;
}

}  // namespace testsupport
