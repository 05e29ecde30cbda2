/*
 * Turns a Value tree into compact JSON text and builds the error texts for failed reads. write()
 * starts an empty string and writeValue() appends to it, recursing into arrays and objects,
 * handing strings and keys to writeString() and floating-point numbers to formatNumber(). Nothing
 * is kept between calls: the output string passed by reference is the only thing the writers
 * share. On the reading side, typeError() asks Path::text() for the place of the bad value.
 */
#include "internal/platform/json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace json {

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point and sets `width`, or -1 with
// width 1 for an invalid byte (overlong forms, surrogates and values above U+10FFFF included).
long decodeRune(std::string_view s, std::size_t i, std::size_t& width) {
    width = 1;
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c = b(0);
    if (c < 0x80) return c;
    std::size_t n;
    long cp;
    long min;
    // The lead bytes left out can't start a valid sequence: 0x80 to 0xBF are continuation bytes,
    // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards would exceed U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    // Must come before the loop, which reads up to s[i + n - 1]; a sequence cut off by the end of
    // the text counts as invalid.
    if (i + n > s.size()) return -1;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // For example, E0 80 80 gives 0, below the minimum 0x800, and ED A0 80 gives the surrogate
    // 0xD800. `width` is still 1 here, so after a failure the caller moves on by a single byte.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    width = n;
    return cp;
}

void writeString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    // The two hex digits are the byte's halves: '<' is 0x3C, giving 3 and c.
                    if (c < 0x20 || c == '<' || c == '>' || c == '&') {
                        out += "\\u00";
                        out.push_back(kHex[c >> 4]);
                        out.push_back(kHex[c & 15]);
                    } else {
                        out.push_back(static_cast<char>(c));
                    }
            }
            ++i;
            continue;
        }
        std::size_t width;
        long cp = decodeRune(s, i, width);
        if (cp < 0) {
            out += "\\ufffd";
        } else if (cp == 0x2028 || cp == 0x2029) {
            out += cp == 0x2028 ? "\\u2028" : "\\u2029";
        } else {
            out.append(s.substr(i, width));
        }
        i += width;
    }
    out.push_back('"');
}

void writeValue(std::string& out, const Value& v) {
    switch (v.type()) {
        case Value::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            break;
        case Value::value_t::number_integer:
            out += std::to_string(v.get<std::int64_t>());
            break;
        // Kept apart from the signed case, since values above the int64 maximum would not survive
        // a signed read.
        case Value::value_t::number_unsigned:
            out += std::to_string(v.get<std::uint64_t>());
            break;
        case Value::value_t::number_float:
            out += formatNumber(v.get<double>());
            break;
        case Value::value_t::string:
            writeString(out, v.get_ref<const std::string&>());
            break;
        case Value::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& item : v) {
                if (!first) out.push_back(',');
                first = false;
                writeValue(out, item);
            }
            out.push_back(']');
            break;
        }
        case Value::value_t::object: {
            // nlohmann keeps members in a std::map, so they come in ascending byte order.
            out.push_back('{');
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out.push_back(',');
                first = false;
                writeString(out, it.key());
                out.push_back(':');
                writeValue(out, it.value());
            }
            out.push_back('}');
            break;
        }
        // Besides null itself, this takes in the library's binary and discarded kinds.
        default:
            out += "null";
            break;
    }
}

}  // namespace

// Recurses to the root first, then adds this frame's part, so the parent frames must still be
// alive. A key gets a dot only after a non-empty prefix: key "chart", key "result", index 0 gives
// "chart.result[0]".
std::string Path::text() const {
    if (kind_ == Kind::Root) return {};
    std::string prefix = parent_ != nullptr ? parent_->text() : std::string{};
    if (kind_ == Kind::Index) return prefix + "[" + std::to_string(index_) + "]";
    return prefix.empty() ? std::string(key_) : prefix + "." + std::string(key_);
}

platform::Error typeError(std::string_view kind, const Path& at, std::string_view wanted) {
    std::string where = at.text();
    return platform::Error{"json: cannot unmarshal " + std::string(kind) + " into " +
                           (where.empty() ? std::string("value") : where) + " of type " +
                           std::string(wanted)};
}

std::string write(const Value& v) {
    std::string out;
    writeValue(out, v);
    return out;
}

std::string answer(const Value& v) {
    std::string out = write(v);
    out.push_back('\n');
    return out;
}

std::string formatNumber(double d) {
    if (!std::isfinite(d)) return "null";  // JSON has no such numbers
    // 64 bytes are ample: fixed form is used only from 1e-6 up to below 1e21, so even a sign,
    // leading zeros and 17 digits take about 25 characters.
    char buf[64];
    double a = std::fabs(d);
    bool exponent = a != 0 && (a < 1e-6 || a >= 1e21);
    auto res = std::to_chars(buf, buf + sizeof buf, d,
                             exponent ? std::chars_format::scientific : std::chars_format::fixed);
    std::string s(buf, res.ptr);
    // Small exponents are written with one digit: 1e-07 becomes 1e-7.
    std::size_t n = s.size();
    // to_chars writes at least two exponent digits. 1e-10 has no zero after the minus and stays as
    // it is, as do positive exponents, which start at 21 here.
    if (exponent && n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0')
        s.erase(n - 2, 1);
    return s;
}

}  // namespace json
