#include "internal/platform/json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "internal/platform/json_fast_parse.h"
#include "internal/platform/json_lexer.h"

namespace json {

namespace {

std::string kindName(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null:
            return "null";
        case Value::value_t::boolean:
            return "bool";
        case Value::value_t::string:
            return "string";
        case Value::value_t::array:
            return "array";
        case Value::value_t::object:
            return "object";
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned:
        case Value::value_t::number_float:
            return "number " + write(v);
        default:
            return "value";
    }
}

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
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    if (i + n > s.size()) return -1;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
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
        default:
            out += "null";
            break;
    }
}

}  // namespace

std::string Path::text() const {
    if (kind_ == Kind::Root) return {};
    std::string prefix = parent_ != nullptr ? parent_->text() : std::string{};
    if (kind_ == Kind::Index) return prefix + "[" + std::to_string(index_) + "]";
    return prefix.empty() ? std::string(key_) : prefix + "." + std::string(key_);
}

namespace {

// Thrown out of nlohmann's parser when the nesting passes the limit.
class TooDeep : public std::exception {
  public:
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_ = "nesting deeper than " + std::to_string(lexing::kMaxDepth) + " levels";
};

}  // namespace

platform::Result<Value> parse(std::string_view text) {
    if (auto fast = parseFast(text)) return std::move(*fast);
    try {
        // nlohmann's parser keeps its own stack, but copying or reading the document it builds
        // recurses once per level: an answer nested 300,000 deep would overflow the thread's
        // stack, so nesting is limited while parsing.
        auto limitDepth = [](int depth, Value::parse_event_t event, Value&) {
            if ((event == Value::parse_event_t::object_start ||
                 event == Value::parse_event_t::array_start) &&
                depth >= lexing::kMaxDepth)
                throw TooDeep();
            return true;
        };
        return Value::parse(text.begin(), text.end(), limitDepth);
    } catch (const TooDeep& e) {
        return platform::fail("json: " + std::string(e.what()));
    } catch (const std::exception& e) {
        std::string_view what = e.what();
        // nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
        if (what.starts_with("[")) {
            if (std::size_t close = what.find("] "); close != std::string_view::npos)
                what.remove_prefix(close + 2);
        }
        return platform::fail("json: " + std::string(what));
    }
}

platform::Error typeError(const Value& v, const Path& at, std::string_view wanted) {
    std::string where = at.text();
    return platform::Error{"json: cannot unmarshal " + kindName(v) + " into " +
                           (where.empty() ? std::string("value") : where) + " of type " +
                           std::string(wanted)};
}

platform::Result<void> read(const Value& v, std::string& out, const Path& at) {
    if (v.is_null()) return {};
    if (!v.is_string()) return std::unexpected(typeError(v, at, "text"));
    out = v.get<std::string>();
    return {};
}

platform::Result<void> read(const Value& v, bool& out, const Path& at) {
    if (v.is_null()) return {};
    if (!v.is_boolean()) return std::unexpected(typeError(v, at, "bool"));
    out = v.get<bool>();
    return {};
}

platform::Result<void> read(const Value& v, double& out, const Path& at) {
    if (v.is_null()) return {};
    if (!v.is_number()) return std::unexpected(typeError(v, at, "number"));
    double d = v.get<double>();
    // A literal too large for a double would read as infinity; refuse it like a wrong type.
    if (!std::isfinite(d)) return std::unexpected(typeError(v, at, "number"));
    out = d;
    return {};
}

platform::Result<void> read(const Value& v, std::int64_t& out, const Path& at) {
    if (v.is_null()) return {};
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::unexpected(typeError(v, at, "integer"));
        out = static_cast<std::int64_t>(u);
        return {};
    }
    if (!v.is_number_integer()) return std::unexpected(typeError(v, at, "integer"));
    out = v.get<std::int64_t>();
    return {};
}

platform::Result<void> read(const Value& v, Value& out, const Path&) {
    out = v;
    return {};
}

platform::Result<bool> beginObject(const Value& v, const Path& at) {
    if (v.is_null()) return false;
    if (!v.is_object()) return std::unexpected(typeError(v, at, "object"));
    return true;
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
    char buf[64];
    double a = std::fabs(d);
    bool exponent = a != 0 && (a < 1e-6 || a >= 1e21);
    auto res = std::to_chars(buf, buf + sizeof buf, d,
                             exponent ? std::chars_format::scientific : std::chars_format::fixed);
    std::string s(buf, res.ptr);
    // Small exponents are written with one digit: 1e-07 becomes 1e-7.
    std::size_t n = s.size();
    if (exponent && n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0')
        s.erase(n - 2, 1);
    return s;
}

std::string scriptStringLiteral(std::string_view s) {
    std::string out;
    writeString(out, s);
    return out;
}

}  // namespace json
