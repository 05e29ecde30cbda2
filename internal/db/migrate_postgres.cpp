/*
 * Asks PostgreSQL's catalogues what exists and adds only what is absent, table by table: columns,
 * then the foreign key, then indexes. One transaction spans all tables, so the first failure
 * undoes the whole migration. The advisory lock taken at its start keeps other migrating instances
 * from changing the schema between a check and the change that rests on it.
 */
#include <fmt/format.h>

#include <set>

#include "internal/db/dialect.h"
#include "internal/db/migrate.h"

namespace db {

namespace {

constexpr Engine kPostgres = Engine::PostgreSQL;

// The names one catalogue query lists for the table (its columns, indexes or constraints).
Result<std::set<std::string>> names(Executor& ex, const std::string& sql,
                                    const std::string& table) {
    auto rows = ex.query(sql, {table});
    if (!rows) return std::unexpected(rows.error());
    std::set<std::string> out;
    for (const auto& row : *rows) out.insert(row.front().second.asText());
    return out;
}

// Each change is made only where it is missing: even an ALTER that would find nothing to do
// first locks the table against every reader, which instances already serving would feel.
Result<void> migratePostgresTable(Executor& ex, const TableDesc& table) {
    auto columns = names(ex,
                         "SELECT column_name FROM information_schema.columns WHERE table_schema = "
                         "current_schema() AND table_name = ?",
                         table.name);
    if (!columns) return std::unexpected(columns.error());
    // No columns means that the table does not exist in the current schema. A newly created one
    // skips the checks for columns and foreign key; its indexes are still handled below.
    if (columns->empty()) {
        if (auto r = ex.run(createTableSql(kPostgres, table)); !r)
            return std::unexpected(r.error());
    } else {
        for (const auto& c : table.columns)
            if (!columns->contains(c.name))
                if (auto r = ex.run(addColumnSql(kPostgres, table, c)); !r)
                    return std::unexpected(r.error());
        // to_regclass reads its argument as an SQL identifier and would fold an unquoted name to
        // lower case, hence the quoted name here and the plain one in the other queries.
        if (table.foreignKey) {
            auto constraints =
                names(ex, "SELECT conname FROM pg_constraint WHERE conrelid = to_regclass(?)",
                      quoteName(kPostgres, table.name));
            if (!constraints) return std::unexpected(constraints.error());
            if (!constraints->contains(table.foreignKey->name))
                if (auto r = ex.run(fmt::format("ALTER TABLE {} ADD {}",
                                                quoteName(kPostgres, table.name),
                                                foreignKeyClause(kPostgres, *table.foreignKey)));
                    !r)
                    return std::unexpected(r.error());
        }
    }
    auto indexes = names(ex,
                         "SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() "
                         "AND tablename = ?",
                         table.name);
    if (!indexes) return std::unexpected(indexes.error());
    for (const auto& idx : table.indexes)
        if (!indexes->contains(idx.name))
            if (auto r = ex.run(createIndexSql(kPostgres, table, idx)); !r)
                return std::unexpected(r.error());
    return {};
}

}  // namespace

Result<void> migratePostgres(Executor& ex, const Schema& schema) {
    return ex.transaction([&]() -> Result<void> {
        // Has to precede the first catalogue read, so that an instance that waited here sees what
        // the one before it committed. The lock ends with the transaction, on commit and rollback
        // alike.
        if (auto r = ex.run(fmt::format("SELECT pg_advisory_xact_lock({})", kMigrationLock)); !r)
            return std::unexpected(r.error());
        // PostgreSQL refuses a foreign key to a table that does not exist, so a table has to come
        // after those it refers to.
        for (const TableDesc* t : {&schema.users, &schema.portfolios, &schema.activities})
            if (auto r = migratePostgresTable(ex, *t); !r) return r;
        for (const TableDesc& t : rememberedTables())
            if (auto r = migratePostgresTable(ex, t); !r) return r;
        return {};
    });
}

}  // namespace db
