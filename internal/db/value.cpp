#include "internal/db/value.h"

#include <fmt/format.h>

#include <charconv>

namespace db {

Value::Value(const platform::Time& t) : v_(platform::formatStorage(t)) {}

Value::Value(const std::optional<platform::Time>& t) {
    if (t) v_ = platform::formatStorage(*t);
}

std::int64_t Value::asInt() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    if (auto* d = std::get_if<double>(&v_)) return static_cast<std::int64_t>(*d);
    if (auto* s = std::get_if<std::string>(&v_)) {
        std::int64_t out = 0;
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
    return {};
}

std::string Value::sqlLiteral() const {
    if (isNull()) return "NULL";
    if (auto* s = std::get_if<std::string>(&v_)) {
        std::string out = "\"";
        for (char c : *s) {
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
