#pragma once
// A strict JSON reader that builds the same document as nlohmann's parser, several times faster
// on the number-heavy answers of the quote service (nlohmann lexes character by character and
// reads every number through strtod). It takes only what it is sure of: any input it does not
// accept (invalid JSON, but also a byte-order mark, very deep nesting or numbers beyond the
// double range) is left to nlohmann, which then decides and words the error.
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace json {

// The document `text` holds, exactly as nlohmann::json::parse would build it (same value types:
// integers that fit stay integers, unsigned when not negative; a repeated key keeps its last
// value), or nothing when the text is not one this reader accepts.
std::optional<nlohmann::json> parseFast(std::string_view text);

}  // namespace json
