#pragma once
// The reader of numbers written as text, shared by the forms and the file import. It accepts
// exactly one spelling and refuses everything else, so that what reaches the storage is what the
// user meant.
#include <optional>
#include <string_view>

namespace platform {

// A finite decimal number: optional sign, digits with an optional point, an optional exponent;
// nothing else. Infinity and not-a-number words, hexadecimal, underscores and magnitudes beyond
// a double are refused, since any of them would poison every figure computed from the row.
std::optional<double> parseDecimal(std::string_view text);

}  // namespace platform
