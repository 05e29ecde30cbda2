#pragma once
// How each record maps onto its table's columns: by column name, so that a program whose table
// description lacks a column neither writes nor reads it.
#include <functional>
#include <string_view>
#include <vector>

#include "internal/db/value.h"
#include "internal/model/portfolio.h"
#include "internal/platform/result.h"

namespace db {

template <class T>
struct Field {
    std::string_view column;
    std::function<Value(const T&)> get;
    std::function<platform::Result<void>(T&, const Value&)> set;
};

const std::vector<Field<model::User>>& fieldsOf(const model::User*);
const std::vector<Field<model::Portfolio>>& fieldsOf(const model::Portfolio*);
const std::vector<Field<model::Activity>>& fieldsOf(const model::Activity*);

template <class T>
const std::vector<Field<T>>& fields() {
    return fieldsOf(static_cast<const T*>(nullptr));
}

template <class T>
const Field<T>* findField(std::string_view column) {
    for (const auto& f : fields<T>())
        if (f.column == column) return &f;
    return nullptr;
}

}  // namespace db
