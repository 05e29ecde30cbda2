#pragma once
// The encodings spreadsheets and brokers save their files in, read into UTF-8: UTF-8 with or
// without a byte-order mark, UTF-16 (little or big endian) with its byte-order mark, and
// Windows-1252, the default of German spreadsheets, taken whenever the bytes are not UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace csv {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Windows1252 };

struct DecodedText {
    std::string text;  // UTF-8, without a byte-order mark
    TextEncoding encoding = TextEncoding::Utf8;
};

// The text of the bytes, or nothing when they are none of the encodings above (a lone UTF-16
// half, bytes Windows-1252 leaves undefined, control characters other than tab and line ends):
// such a file is a spreadsheet's own format or binary data, which no guess would read correctly.
std::optional<DecodedText> decodeText(std::string_view bytes);

}  // namespace csv
