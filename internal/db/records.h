#pragma once
// How each record maps onto its table's columns: by column name, so that a program whose table
// description lacks a column neither writes nor reads it. The names are matched once per
// statement shape; rows are then read by column index straight from the engine's cells.
#include <fmt/format.h>

#include <string_view>
#include <vector>

#include "internal/db/backend.h"
#include "internal/db/value.h"
#include "internal/model/portfolio.h"
#include "internal/platform/result.h"

namespace db {

template <class T>
struct Field {
    std::string_view column;
    // The member as the value written into its column.
    Value (*get)(const T&);
    // The member from a value, for the declared defaults an insert writes.
    platform::Result<void> (*set)(T&, const Value&);
    // The member from one cell of the statement's current row.
    platform::Result<void> (*read)(T&, const Statement&, int column);
};

const std::vector<Field<model::User>>& fieldsOf(const model::User*);
const std::vector<Field<model::Portfolio>>& fieldsOf(const model::Portfolio*);
const std::vector<Field<model::Activity>>& fieldsOf(const model::Activity*);

template <class T>
const std::vector<Field<T>>& fields() {
    return fieldsOf(static_cast<const T*>(nullptr));
}

// One cell of the statement's current row into the field's member; a failure names the column.
template <class T>
platform::Result<void> readField(const Field<T>& f, T& record, const Statement& s, int column) {
    auto done = f.read(record, s, column);
    if (!done)
        return platform::fail(fmt::format("reading column {}: {}", f.column, done.error().message));
    return done;
}

// The index of the record's field for a column, or -1.
template <class T>
int fieldIndex(std::string_view column) {
    const auto& fs = fields<T>();
    for (std::size_t i = 0; i < fs.size(); ++i)
        if (fs[i].column == column) return static_cast<int>(i);
    return -1;
}

}  // namespace db
