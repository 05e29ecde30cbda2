#pragma once
#include "internal/db/executor.h"
#include "internal/db/schema.h"

namespace db {

// Brings one table to its description: creates it, adds missing columns, rebuilds it when a
// column's declaration differs or its foreign key is missing, and creates missing indexes.
// Whatever the table has beyond the description is kept; a matching table is left unchanged.
Result<void> migrateTable(Executor& ex, const TableDesc& table);

// Brings a PostgreSQL database to the schema in one transaction, under an advisory lock so that
// instances starting together migrate one after the other (the later ones find nothing to do):
// creates missing tables, columns, foreign keys and indexes. Nothing is dropped or rebuilt; only
// this program creates these tables there, so a column's type is always the described one.
Result<void> migratePostgres(Executor& ex, const Schema& schema);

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
