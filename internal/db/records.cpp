#include "internal/db/records.h"

#include <fmt/format.h>

namespace db {

namespace {

using platform::Result;
using platform::Time;

template <class T, class M>
Field<T> idField(std::string_view col, M T::*member) {
    return {col, [member](const T& r) { return Value(r.*member); },
            [member](T& r, const Value& v) -> Result<void> {
                r.*member = static_cast<std::uint64_t>(v.asInt());
                return {};
            }};
}

template <class T>
Field<T> textField(std::string_view col, std::string T::*member) {
    return {col, [member](const T& r) { return Value(r.*member); },
            [member](T& r, const Value& v) -> Result<void> {
                r.*member = v.asText();
                return {};
            }};
}

template <class T>
Field<T> realField(std::string_view col, double T::*member) {
    return {col, [member](const T& r) { return Value(r.*member); },
            [member](T& r, const Value& v) -> Result<void> {
                r.*member = v.asDouble();
                return {};
            }};
}

Result<Time> readTime(std::string_view col, const Value& v) {
    if (v.isNull()) return Time{};
    auto t = platform::parseStorage(v.asText());
    if (!t) return platform::fail(fmt::format("reading column {}: {}", col, t.error().message));
    return t;
}

template <class T>
Field<T> timeField(std::string_view col, Time T::*member) {
    return {col, [member](const T& r) { return Value(r.*member); },
            [member, col](T& r, const Value& v) -> Result<void> {
                auto t = readTime(col, v);
                if (!t) return std::unexpected(t.error());
                r.*member = *t;
                return {};
            }};
}

template <class T>
Field<T> nullableTimeField(std::string_view col, std::optional<Time> T::*member) {
    return {col, [member](const T& r) { return Value(r.*member); },
            [member, col](T& r, const Value& v) -> Result<void> {
                if (v.isNull()) {
                    r.*member = std::nullopt;
                    return {};
                }
                auto t = readTime(col, v);
                if (!t) return std::unexpected(t.error());
                r.*member = *t;
                return {};
            }};
}

}  // namespace

const std::vector<Field<model::User>>& fieldsOf(const model::User*) {
    using model::User;
    static const std::vector<Field<User>> f = {
        idField("id", &User::ID),
        textField("username", &User::Username),
        textField("email", &User::Email),
        textField("password", &User::Password),
        timeField("created_at", &User::CreatedAt),
        timeField("updated_at", &User::UpdatedAt),
        nullableTimeField("deleted_at", &User::DeletedAt),
    };
    return f;
}

const std::vector<Field<model::Portfolio>>& fieldsOf(const model::Portfolio*) {
    using model::Portfolio;
    static const std::vector<Field<Portfolio>> f = {
        idField("id", &Portfolio::ID),
        idField("user_id", &Portfolio::UserID),
        textField("name", &Portfolio::Name),
        textField("base_currency", &Portfolio::BaseCurrency),
        textField("description", &Portfolio::Description),
        timeField("created_at", &Portfolio::CreatedAt),
        timeField("updated_at", &Portfolio::UpdatedAt),
        nullableTimeField("deleted_at", &Portfolio::DeletedAt),
    };
    return f;
}

const std::vector<Field<model::Activity>>& fieldsOf(const model::Activity*) {
    using model::Activity;
    static const std::vector<Field<Activity>> f = {
        idField("id", &Activity::ID),
        idField("portfolio_id", &Activity::PortfolioID),
        textField("stock", &Activity::Stock),
        textField("type", &Activity::Type),
        realField("amount", &Activity::Amount),
        realField("price", &Activity::Price),
        realField("converted_price", &Activity::ConvertedPrice),
        realField("fee", &Activity::Fee),
        realField("taxes", &Activity::Taxes),
        textField("currency", &Activity::Currency),
        timeField("date", &Activity::Date),
        textField("note", &Activity::Note),
        timeField("created_at", &Activity::CreatedAt),
        timeField("updated_at", &Activity::UpdatedAt),
        nullableTimeField("deleted_at", &Activity::DeletedAt),
    };
    return f;
}

}  // namespace db
