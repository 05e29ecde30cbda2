#include "internal/csv/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "internal/platform/utf8.h"

namespace csv {

namespace {

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Tab, line feed and carriage return are the only control characters a text file holds.
bool isTextCharacter(char32_t c) {
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
}

// Whether the bytes hold another control character than those (bytes from 0x80 on are parts of
// characters in every encoding read here). Eight bytes at a time: (x - 0x20…) & ~x & 0x80… is
// zero exactly when no byte of the word lies below 0x20, as in most words of a file; only the
// other words, those with a line break, are looked at byte by byte.
bool hasControls(std::string_view bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    const auto isControl = [](char c) { return !isTextCharacter(static_cast<unsigned char>(c)); };
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (((word - kOnes * 0x20) & ~word & kHighs) == 0) continue;
        if (std::any_of(bytes.begin() + i, bytes.begin() + i + 8, isControl)) return true;
    }
    return std::any_of(bytes.begin() + i, bytes.end(), isControl);
}

std::optional<std::string> fromUtf16(std::string_view bytes, bool littleEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) -> char32_t {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return littleEndian ? (b << 8 | a) : (a << 8 | b);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return std::nullopt;
            char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        if (!isTextCharacter(c)) return std::nullopt;
        appendUtf8(out, c);
    }
    return out;
}

// Windows-1252's characters at 0x80..0x9F; 0 where the code page defines none.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<std::string> fromWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char b : bytes) {
        auto u = static_cast<unsigned char>(b);
        char32_t c = u;
        if (u >= 0x80 && u < 0xA0) {
            c = kHighControls[u - 0x80];
            if (c == 0) return std::nullopt;
        }
        if (!isTextCharacter(c)) return std::nullopt;
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace

std::optional<DecodedText> decodeText(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        const bool little = bytes[0] == '\xFF';
        auto text = fromUtf16(bytes.substr(2), little);
        if (!text) return std::nullopt;
        return DecodedText{std::move(*text),
                           little ? TextEncoding::Utf16LE : TextEncoding::Utf16BE};
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (hasControls(bytes)) return std::nullopt;
    if (platform::isValidUtf8(bytes)) return DecodedText{std::string(bytes), TextEncoding::Utf8};
    auto text = fromWindows1252(bytes);
    if (!text) return std::nullopt;
    return DecodedText{std::move(*text), TextEncoding::Windows1252};
}

}  // namespace csv
