#pragma once
#include "internal/db/executor.h"
#include "internal/db/schema.h"

namespace db {

// Brings one table to its description: creates it, adds missing columns, rebuilds it when a
// column's declaration differs or its foreign key is missing, and creates missing indexes.
// Whatever the table has beyond the description is kept; a matching table is left unchanged.
Result<void> migrateTable(Executor& ex, const TableDesc& table);

// The parts of a column declaration that migration compares.
struct Declaration {
    std::string type;  // lower case
    bool notNull = false;
    bool primaryKey = false;
    std::optional<std::string> defaultValue;  // unquoted
};
Declaration parseDeclaration(const std::string& declaration);

// The top-level items of a CREATE TABLE column list, as written.
std::vector<std::string> splitTableItems(const std::string& createSql);

}  // namespace db
