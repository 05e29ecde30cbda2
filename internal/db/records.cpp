/*
 * Describes the user, portfolio and activity records as lists of fields, each tying a column name
 * to functions that get, set and read one member. These functions are generated from the member
 * pointer, and setting and reading share one conversion rule per member type. Each list is built
 * on the first call and shared from then on.
 */
#include "internal/db/records.h"

#include <fmt/format.h>

#include <type_traits>

namespace db {

namespace {

using platform::Result;
using platform::Time;

// Left undefined, so that anything but a pointer to a data member fails to compile. The
// specialization below splits such a pointer type into its record and member types.
template <class M>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
    using Record = C;
    using Type = V;
};

// One cell of a statement's current row, read the way a Value reads.
struct Cell {
    // A reference, so a cell is meant for one read while the statement stands on its row.
    const Statement& stmt;
    int i;
    bool isNull() const { return stmt.isNull(i); }
    std::int64_t asInt() const { return stmt.integer(i); }
    double asDouble() const { return stmt.real(i); }
};

std::string_view textOf(const Cell& c) {
    return c.stmt.text(c.i);
}
std::string textOf(const Value& v) {
    return v.asText();
}

// A time from a cell is read by its engine's codec; one from a value is the time it holds.
Result<Time> timeOf(const Cell& c) {
    return c.stmt.time(c.i);
}
Result<Time> timeOf(const Value& v) {
    // A value that holds no time is parsed from its text instead.
    if (const auto* t = std::get_if<Time>(&v.storage())) return *t;
    return platform::parseStorage(v.asText());
}

// The one rule for each member type, whether the cell comes from a row or from a value.
template <class V, class Source>
Result<void> assign(V& member, const Source& src) {
    if constexpr (std::is_same_v<V, std::uint64_t>) {
        // Goes through a signed 64-bit integer, the type in which the engines return integers.
        member = static_cast<std::uint64_t>(src.asInt());
    } else if constexpr (std::is_same_v<V, bool>) {
        member = src.asInt() != 0;
    } else if constexpr (std::is_same_v<V, double>) {
        member = src.asDouble();
    } else if constexpr (std::is_same_v<V, std::string>) {
        // Either a view into the row or a string made from the value; the reference keeps a
        // temporary string alive until the copy below.
        auto&& text = textOf(src);
        member.assign(text.data(), text.size());
    } else if constexpr (std::is_same_v<V, Time>) {
        // A plain time has no null state, so null becomes the default Time, while the optional
        // branch below keeps it as nullopt.
        if (src.isNull()) {
            member = Time{};
            return {};
        }
        auto t = timeOf(src);
        if (!t) return std::unexpected(t.error());
        member = *t;
    } else {
        // Stops the build for a member type without a rule; a new type needs its own branch above.
        static_assert(std::is_same_v<V, std::optional<Time>>);
        if (src.isNull()) {
            member = std::nullopt;
            return {};
        }
        auto t = timeOf(src);
        if (!t) return std::unexpected(t.error());
        member = *t;
    }
    return {};
}

template <auto Member>
Field<typename MemberOf<decltype(Member)>::Record> field(std::string_view column) {
    using R = typename MemberOf<decltype(Member)>::Record;
    // The lambdas capture nothing, since Member is a template argument, and so convert to the
    // plain function pointers that Field holds.
    return {column, [](const R& r) { return Value(r.*Member); },
            [](R& r, const Value& v) { return assign(r.*Member, v); },
            [](R& r, const Statement& s, int i) {
                return assign(r.*Member, Cell{s, i});
            }};
}

}  // namespace

// The argument just selects the overload; fields() passes a null pointer, so it must not be
// dereferenced.
const std::vector<Field<model::User>>& fieldsOf(const model::User*) {
    using model::User;
    static const std::vector<Field<User>> f = {
        field<&User::ID>("id"),
        field<&User::Username>("username"),
        field<&User::Email>("email"),
        field<&User::Password>("password"),
        field<&User::CreatedAt>("created_at"),
        field<&User::UpdatedAt>("updated_at"),
        field<&User::DeletedAt>("deleted_at"),
    };
    return f;
}

const std::vector<Field<model::Portfolio>>& fieldsOf(const model::Portfolio*) {
    using model::Portfolio;
    // Columns are found by name, so this order need not follow the table's.
    static const std::vector<Field<Portfolio>> f = {
        field<&Portfolio::ID>("id"),
        field<&Portfolio::UserID>("user_id"),
        field<&Portfolio::Name>("name"),
        field<&Portfolio::BaseCurrency>("base_currency"),
        field<&Portfolio::Description>("description"),
        field<&Portfolio::CreatedAt>("created_at"),
        field<&Portfolio::UpdatedAt>("updated_at"),
        field<&Portfolio::DeletedAt>("deleted_at"),
    };
    return f;
}

const std::vector<Field<model::Activity>>& fieldsOf(const model::Activity*) {
    using model::Activity;
    // The position here is the index fieldIndex returns: "stock" gives 2, and a name not listed
    // gives -1.
    static const std::vector<Field<Activity>> f = {
        field<&Activity::ID>("id"),
        field<&Activity::PortfolioID>("portfolio_id"),
        field<&Activity::Stock>("stock"),
        field<&Activity::Type>("type"),
        field<&Activity::Amount>("amount"),
        field<&Activity::Price>("price"),
        field<&Activity::ConvertedPrice>("converted_price"),
        field<&Activity::Fee>("fee"),
        field<&Activity::Taxes>("taxes"),
        field<&Activity::Currency>("currency"),
        field<&Activity::Date>("date"),
        field<&Activity::Note>("note"),
        field<&Activity::CreatedAt>("created_at"),
        field<&Activity::UpdatedAt>("updated_at"),
        field<&Activity::DeletedAt>("deleted_at"),
        field<&Activity::CurrencyEstimated>("currency_estimated"),
    };
    return f;
}

}  // namespace db
