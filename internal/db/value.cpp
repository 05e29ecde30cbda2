/*
 * Turns a stored value into whichever number or text the caller asks for. Each accessor checks the
 * alternatives it can convert and otherwise falls back to zero or empty text instead of failing,
 * so a caller that must tell NULL from 0 has to ask isNull first. The diagnostics text builds on
 * the plain text form.
 */
#include "internal/db/value.h"

#include <fmt/format.h>

#include <charconv>

namespace db {

std::int64_t Value::asInt() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    if (auto* d = std::get_if<double>(&v_)) return static_cast<std::int64_t>(*d);
    if (auto* s = std::get_if<std::string>(&v_)) {
        std::int64_t out = 0;
        // from_chars reads the leading number and leaves out untouched when there is none: "12abc"
        // gives 12, "abc" and " 12" give 0.
        std::from_chars(s->data(), s->data() + s->size(), out);
        return out;
    }
    return 0;
}

double Value::asDouble() const {
    if (auto* d = std::get_if<double>(&v_)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (auto* s = std::get_if<std::string>(&v_)) {
        double out = 0;
        std::from_chars(s->data(), s->data() + s->size(), out);
        return out;
    }
    return 0;
}

std::string Value::asText() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v_)) return fmt::format("{}", *d);
    if (auto* t = std::get_if<platform::Time>(&v_)) return platform::formatStorage(*t);
    return {};
}

std::string Value::sqlLiteral() const {
    if (isNull()) return "NULL";
    if (std::holds_alternative<std::string>(v_) || std::holds_alternative<platform::Time>(v_)) {
        std::string text = asText();
        std::string out = "\"";
        for (char c : text) {
            if (c == '"')
                out += "\\\"";
            else
                out.push_back(c);
        }
        out.push_back('"');
        return out;
    }
    return asText();
}

}  // namespace db
