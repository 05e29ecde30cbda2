#pragma once
// A value bound to a statement parameter, or read from a result column.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "internal/platform/time.h"

namespace db {

class Value {
  public:
    // A time stays a time until an engine's codec writes it (SQLite stores its text form,
    // PostgreSQL a timestamptz).
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string, platform::Time>;

    Value() = default;  // SQL NULL
    Value(std::nullptr_t) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) Value(I v) : v_(static_cast<std::int64_t>(v)) {}
    Value(bool v) : v_(static_cast<std::int64_t>(v ? 1 : 0)) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(const platform::Time& t) : v_(t) {}
    Value(const std::optional<platform::Time>& t) {
        if (t) v_ = *t;
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    const Storage& storage() const { return v_; }

    std::int64_t asInt() const;  // 0 for NULL, truncation for reals, parse for text
    double asDouble() const;     // 0 for NULL
    std::string asText() const;  // empty for NULL; a time in its storage text form
    // The text rendered into the diagnostics line: 'text', numbers, NULL.
    std::string sqlLiteral() const;

  private:
    Storage v_;
};

// One result row: column names with their values, in the statement's column order.
using Row = std::vector<std::pair<std::string, Value>>;

}  // namespace db
