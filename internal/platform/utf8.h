#pragma once
// Checking text that arrives as bytes (uploaded files) before it is read as UTF-8.
#include <string_view>

namespace platform {

// Well-formed UTF-8 by the table of RFC 3629: no overlong forms, no surrogates, nothing beyond
// U+10FFFF, no truncated sequence.
bool isValidUtf8(std::string_view text);

}  // namespace platform
