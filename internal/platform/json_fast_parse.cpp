#include "internal/platform/json_fast_parse.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

namespace json {

namespace {

using Value = nlohmann::json;

// Deeper documents go to nlohmann, whose parser keeps its own stack instead of recursing.
constexpr int kMaxDepth = 256;

class Reader {
  public:
    explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool document(Value& out) {
        skipSpace();
        if (!value(out, 0)) return false;
        skipSpace();
        return p_ == end_;
    }

  private:
    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    bool value(Value& out, int depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{':
                return object(out, depth + 1);
            case '[':
                return array(out, depth + 1);
            case '"': {
                std::string s;
                if (!string(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't':
                out = true;
                return literal("true");
            case 'f':
                out = false;
                return literal("false");
            case 'n':
                out = nullptr;
                return literal("null");
            default:
                return number(out);
        }
    }

    bool object(Value& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++p_;  // '{'
        out = Value::object();
        auto& members = out.get_ref<Value::object_t&>();
        skipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        std::string key;
        while (true) {
            if (p_ == end_ || *p_ != '"') return false;
            key.clear();
            if (!string(key)) return false;
            skipSpace();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            skipSpace();
            Value item;
            if (!value(item, depth)) return false;
            members.insert_or_assign(key, std::move(item));  // the last of a repeated key wins
            skipSpace();
            if (p_ == end_) return false;
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            if (*p_ != ',') return false;
            ++p_;
            skipSpace();
        }
    }

    bool array(Value& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++p_;  // '['
        out = Value::array();
        auto& items = out.get_ref<Value::array_t&>();
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        while (true) {
            items.emplace_back();
            if (!value(items.back(), depth)) return false;
            skipSpace();
            if (p_ == end_) return false;
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            if (*p_ != ',') return false;
            ++p_;
            skipSpace();
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // RFC 8259 numbers. Like nlohmann: a number without fraction or exponent is an unsigned
    // integer when not negative, a signed one when negative, and a float only when it does not
    // fit; everything else is a float.
    bool number(Value& out) {
        const char* start = p_;
        if (p_ != end_ && *p_ == '-') ++p_;
        if (p_ == end_) return false;
        if (*p_ == '0') {
            ++p_;
        } else if (isDigit(*p_)) {
            while (p_ != end_ && isDigit(*p_)) ++p_;
        } else {
            return false;
        }
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ != end_ && isDigit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ != end_ && isDigit(*p_)) ++p_;
        }
        if (integral) {
            if (*start == '-') {
                std::int64_t i = 0;
                if (auto r = std::from_chars(start, p_, i); r.ec == std::errc{} && r.ptr == p_) {
                    out = i;
                    return true;
                }
            } else {
                std::uint64_t u = 0;
                if (auto r = std::from_chars(start, p_, u); r.ec == std::errc{} && r.ptr == p_) {
                    out = u;
                    return true;
                }
            }
        }
        // Both convert with correct rounding, so the value is the one strtod gives. Beyond the
        // double range nlohmann refuses (overflow) or yields 0 (underflow): it decides those.
        double d = 0;
        auto r = std::from_chars(start, p_, d);
        if (r.ec != std::errc{} || r.ptr != p_) return false;
        out = d;
        return true;
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned& out) {
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            int d = hexDigit(p_[i]);
            if (d < 0) return false;
            out = out << 4 | static_cast<unsigned>(d);
        }
        p_ += 4;
        return true;
    }

    static void appendUtf8(std::string& s, unsigned cp) {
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

    bool escape(std::string& s) {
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
    bool utf8Sequence(std::string& s) {
        auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
        auto cont = [&](std::ptrdiff_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
            return i < end_ - p_ && byte(i) >= lo && byte(i) <= hi;
        };
        unsigned char b = byte(0);
        std::ptrdiff_t n = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            n = cont(1) ? 2 : 0;
        } else if (b == 0xE0) {
            n = cont(1, 0xA0) && cont(2) ? 3 : 0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            n = cont(1) && cont(2) ? 3 : 0;
        } else if (b == 0xED) {
            n = cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
        } else if (b == 0xF0) {
            n = cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
        } else if (b >= 0xF1 && b <= 0xF3) {
            n = cont(1) && cont(2) && cont(3) ? 4 : 0;
        } else if (b == 0xF4) {
            n = cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
        }
        if (n == 0) return false;
        s.append(p_, static_cast<std::size_t>(n));
        p_ += n;
        return true;
    }

    bool string(std::string& s) {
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

    const char* p_;
    const char* end_;
};

}  // namespace

std::optional<nlohmann::json> parseFast(std::string_view text) {
    Value out;
    if (!Reader(text).document(out)) return std::nullopt;
    return out;
}

}  // namespace json
