/*
 * Reads values of a document parsed by nlohmann into C++ types, with one `read` overload per
 * target type. For text, bool and numbers, null leaves the target as it was, and a value of
 * another kind becomes an error naming what was found, where, and what was wanted. The overload
 * for json::Value takes whatever is there.
 */
#include "json_reference.h"

#include <cmath>
#include <limits>

namespace testsupport {

namespace {

platform::Result<void> wrongKind(const nlohmann::json& v, const json::Path& at,
                                 std::string_view wanted) {
    return std::unexpected(json::typeError(referenceKindName(v), at, wanted));
}

}  // namespace

std::string referenceKindName(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return "bool";
        case nlohmann::json::value_t::string:
            return "string";
        case nlohmann::json::value_t::array:
            return "array";
        case nlohmann::json::value_t::object:
            return "object";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return "number " + json::write(v);
        default:
            return "value";
    }
}

platform::Result<void> read(ReferenceValue v, std::string& out, const json::Path& at) {
    if (v.v->is_null()) return {};
    if (!v.v->is_string()) return wrongKind(*v.v, at, "text");
    out = v.v->get<std::string>();
    return {};
}

platform::Result<void> read(ReferenceValue v, bool& out, const json::Path& at) {
    if (v.v->is_null()) return {};
    if (!v.v->is_boolean()) return wrongKind(*v.v, at, "bool");
    out = v.v->get<bool>();
    return {};
}

platform::Result<void> read(ReferenceValue v, double& out, const json::Path& at) {
    if (v.v->is_null()) return {};
    // Whole numbers are accepted too, so 3 reads as 3.0; infinity and NaN are refused.
    if (!v.v->is_number() || !std::isfinite(v.v->get<double>()))
        return wrongKind(*v.v, at, "number");
    out = v.v->get<double>();
    return {};
}

platform::Result<void> read(ReferenceValue v, std::int64_t& out, const json::Path& at) {
    if (v.v->is_null()) return {};
    // nlohmann keeps a parsed integer without a minus sign as unsigned, so 5 comes through here
    // and -5 through the branch below. The range is checked before the cast: 9223372036854775807
    // fits, and one more is refused.
    if (v.v->is_number_unsigned()) {
        auto u = v.v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return wrongKind(*v.v, at, "integer");
        out = static_cast<std::int64_t>(u);
        return {};
    }
    // A number written with a fraction or exponent is a float to nlohmann, so 1.0 is refused
    // although it is whole.
    if (!v.v->is_number_integer()) return wrongKind(*v.v, at, "integer");
    out = v.v->get<std::int64_t>();
    return {};
}

platform::Result<void> read(ReferenceValue v, json::Value& out, const json::Path&) {
    // Unlike in the other overloads, null is a value here and replaces what `out` held.
    out = *v.v;
    return {};
}

platform::Result<nlohmann::json> referenceParse(std::string_view text) {
    // nlohmann reports malformed text by throwing; callers get it as a failed result instead.
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        return platform::fail(std::string("json: ") + e.what());
    }
}

}  // namespace testsupport
