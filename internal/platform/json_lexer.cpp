#include "internal/platform/json_lexer.h"

#include <charconv>

#include "internal/platform/text.h"

namespace json::lexing {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Expects a code point up to 0x10FFFF that is no surrogate, which escape ensures. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& s, unsigned cp) {
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | cp >> 6));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | cp >> 12));
        s.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | cp >> 18));
        s.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

// The length is compared first, so the view never reaches past end_. What follows the word is not
// looked at: "nullx" leaves the "x" for the caller to refuse.
bool Lexer::literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word)
        return false;
    p_ += word.size();
    return true;
}

// p_ moves only once all four digits are good, but `out` may hold a partial value after a failure.
bool Lexer::hex4(unsigned& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        int d = platform::hexDigitValue(p_[i]);
        if (d < 0) return false;
        out = out << 4 | static_cast<unsigned>(d);
    }
    p_ += 4;
    return true;
}

// Entered with the backslash already taken by string.
bool Lexer::escape(std::string& s) {
    if (p_ == end_) return false;
    char c = *p_++;
    switch (c) {
        case '"':
        case '\\':
        case '/':
            s.push_back(c);
            return true;
        case 'b':
            s.push_back('\b');
            return true;
        case 'f':
            s.push_back('\f');
            return true;
        case 'n':
            s.push_back('\n');
            return true;
        case 'r':
            s.push_back('\r');
            return true;
        case 't':
            s.push_back('\t');
            return true;
        case 'u': {
            unsigned cp = 0;
            if (!hex4(cp)) return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate first
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                unsigned low = 0;
                if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                p_ += 2;
                if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(s, cp);
            return true;
        }
        default:
            return false;
    }
}

// One UTF-8 sequence of two to four bytes at p_, by the table of RFC 3629 (no overlong forms,
// no surrogates, nothing above U+10FFFF).
bool Lexer::utf8Sequence(std::string& s) {
    // Plain char may be signed, and then bytes from 0x80 up would compare as negative numbers.
    auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
    // The index is checked before the byte is read, and && stops at the first failure, so a
    // sequence cut off by the end of the text is refused without reading past it.
    auto cont = [&](std::ptrdiff_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < end_ - p_ && byte(i) >= lo && byte(i) <= hi;
    };
    unsigned char b = byte(0);
    std::ptrdiff_t n = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = cont(1) ? 2 : 0;
    } else if (b == 0xE0) {
        // A second byte below A0 would encode a value under 0x800, which two bytes can hold.
        n = cont(1, 0xA0) && cont(2) ? 3 : 0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
        n = cont(1) && cont(2) ? 3 : 0;
    } else if (b == 0xED) {
        // ED A0 would begin U+D800, the first surrogate.
        n = cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    } else if (b == 0xF0) {
        n = cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    } else if (b >= 0xF1 && b <= 0xF3) {
        n = cont(1) && cont(2) && cont(3) ? 4 : 0;
    } else if (b == 0xF4) {
        // F4 90 would begin U+110000.
        n = cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    }
    // n is also still 0 for a lead byte no branch takes: a stray continuation byte, C0, C1, or F5
    // and above.
    if (n == 0) return false;
    s.append(p_, static_cast<std::size_t>(n));
    p_ += n;
    return true;
}

// Appends to `s` without clearing it, and leaves the part decoded so far there on failure. Plain
// ASCII is copied in whole runs; only escapes and multi-byte sequences are handled one at a time.
bool Lexer::string(std::string& s) {
    ++p_;  // '"'
    while (true) {
        const char* run = p_;
        while (p_ != end_) {
            auto c = static_cast<unsigned char>(*p_);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++p_;
        }
        s.append(run, p_);
        if (p_ == end_) return false;
        auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            ++p_;
            return true;
        }
        if (c < 0x20) return false;  // control characters must be escaped
        if (c == '\\') {
            ++p_;
            if (!escape(s)) return false;
        } else if (!utf8Sequence(s)) {
            return false;
        }
    }
}

bool Lexer::number(Number& out) {
    const char* start = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_) return false;
    // A leading zero stands alone: "012" yields "0" and leaves "12", which the caller refuses
    // since no comma, bracket or end follows.
    if (*p_ == '0') {
        ++p_;
    } else if (isDigit(*p_)) {
        while (p_ != end_ && isDigit(*p_)) ++p_;
    } else {
        return false;
    }
    out.integral = true;
    if (p_ != end_ && *p_ == '.') {
        out.integral = false;
        ++p_;
        if (p_ == end_ || !isDigit(*p_)) return false;
        while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
        out.integral = false;
        ++p_;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (p_ == end_ || !isDigit(*p_)) return false;
        while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    out.text = std::string_view(start, static_cast<std::size_t>(p_ - start));
    return true;
}

// `depth` is passed by value, so siblings don't add up; only containers inside one another count.
bool Lexer::skipValue(int depth) {
    switch (peek()) {
        case '"': {
            std::string ignored;
            return string(ignored);
        }
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        case '[':
        case '{': {
            const char close = *p_ == '[' ? ']' : '}';
            if (++depth > kMaxDepth) return false;
            ++p_;
            skipSpace();
            // Only an empty container may close here. After a comma the loop demands another
            // member or value, so "[1,]" fails.
            if (take(close)) return true;
            while (true) {
                if (close == '}') {
                    std::string key;
                    if (peek() != '"' || !string(key)) return false;
                    skipSpace();
                    if (!take(':')) return false;
                    skipSpace();
                }
                if (!skipValue(depth)) return false;
                skipSpace();
                if (take(close)) return true;
                if (!take(',')) return false;
                skipSpace();
            }
        }
        // Anything else, including the NUL peek gives at the end, fails in number.
        default: {
            Number n;
            return number(n);
        }
    }
}

namespace {

// Succeeds only if the whole text converts and fits I; on overflow from_chars leaves `out`
// unchanged.
template <class I>
bool integer(const Number& n, I& out) {
    const char* end = n.text.data() + n.text.size();
    auto r = std::from_chars(n.text.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end;
}

}  // namespace

// Needs a Number filled by a successful number(), since front() requires a non-empty text.
// 18446744073709551615 stays unsigned; one more no longer fits and falls through to the double.
bool numberValue(const Number& n, nlohmann::json& out) {
    if (n.integral) {
        std::int64_t i = 0;
        std::uint64_t u = 0;
        if (n.text.front() == '-' ? integer(n, i) : integer(n, u)) {
            if (n.text.front() == '-')
                out = i;
            else
                out = u;
            return true;
        }
    }
    // Both convert with correct rounding, so the value is the one strtod gives.
    double d = 0;
    const char* end = n.text.data() + n.text.size();
    auto r = std::from_chars(n.text.data(), end, d);
    if (r.ec != std::errc{} || r.ptr != end) return false;
    out = d;
    return true;
}

bool toDouble(const Number& n, double& out) {
    if (n.integral) {
        // As the integer nlohmann keeps, converted: "-0" is 0, not -0.0.
        std::int64_t i = 0;
        std::uint64_t u = 0;
        if (n.text.front() == '-' ? integer(n, i) : integer(n, u)) {
            out = n.text.front() == '-' ? static_cast<double>(i) : static_cast<double>(u);
            return true;
        }
    }
    const char* end = n.text.data() + n.text.size();
    auto r = std::from_chars(n.text.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end;
}

// Goes by the spelling, not the value: "1.0" and "1e3" are refused although whole.
bool toInt64(const Number& n, std::int64_t& out) {
    return n.integral && integer(n, out);
}

}  // namespace json::lexing
