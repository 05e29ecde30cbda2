#pragma once
// Small text helpers for protocol work: ASCII case-insensitive comparison, blank trimming,
// hexadecimal digits, and the search for the next byte of a small set in long texts.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

constexpr bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

// Without leading and trailing blanks (space and tab).
constexpr std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The value of a hexadecimal digit (either case), or -1.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes s[i..i+n) (1 <= n <= 8) as a little-endian word, zero above them, read without a
// call to memcpy: two loads that overlap for 4 to 7 bytes, three single bytes below.
inline std::uint64_t loadShort(const char* p, std::size_t n) {
    if (n == 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        return word;
    }
    if (n >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        return low | (static_cast<std::uint64_t>(high) << (8 * (n - 4)));
    }
    const auto byte = [&](std::size_t k) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])) << (8 * k);
    };
    return byte(0) | byte(n / 2) | byte(n - 1);
}

// The first position at or after `from` of one of the bytes of `set` (ASCII), or the size of
// `s` when there is none. Escaping a page, splitting a file into cells and encoding its line
// breaks mostly pass over bytes that need nothing, so the search looks at eight bytes at a time:
// with the high bit of each byte cleared, (b ^ c) + 0x7F sets the high bit exactly when b is not
// c (no carry reaches the next byte), so a byte whose bit stays clear for some c, and that had
// no high bit of its own, is a match.
template <std::size_t N>
std::size_t findAnyByte(std::string_view s, std::size_t from, const std::array<char, N>& set) {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kLow7 = 0x7F7F7F7F7F7F7F7F;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    const auto matches = [&](std::uint64_t word) {
        const std::uint64_t low = word & kLow7;
        std::uint64_t differs = ~std::uint64_t{0};
        for (char c : set) differs &= (low ^ (kOnes * static_cast<unsigned char>(c))) + kLow7;
        return ~(differs | word) & kHighs;
    };
    if constexpr (std::endian::native == std::endian::little) {
        for (std::size_t i = from; i < s.size(); i += 8) {
            const std::size_t n = std::min<std::size_t>(8, s.size() - i);
            std::uint64_t m = matches(loadShort(s.data() + i, n));
            if (n < 8) m &= (std::uint64_t{1} << (8 * n)) - 1;  // not the zeros above the text
            if (m) return i + std::countr_zero(m) / 8;
        }
        return s.size();
    }
    for (std::size_t i = from; i < s.size(); ++i)
        for (char c : set)
            if (s[i] == c) return i;
    return s.size();
}

}  // namespace platform
