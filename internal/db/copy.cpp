/*
 * Copies one database into another in two phases: the source is first read and checked completely
 * in memory, then the target is written inside one transaction. readTable turns each source table
 * into a Pending, whose columns and rows later give the INSERT and its arguments. Tables must be
 * read parents first, because the ids kept from one table, gathered in copiedIds, decide which
 * rows of a later table are orphans. Until the target is committed the rows of the whole source
 * stay in memory.
 */
#include "internal/db/copy.h"

#include <fmt/format.h>

#include <map>
#include <set>

#include "internal/db/dialect.h"

namespace db {

namespace {

// One table waiting to be written. Each row holds its values in the order of columns, so it serves
// unchanged as the argument list of the INSERT; empty columns mean that the source has no such
// table.
struct Pending {
    const TableDesc* table;
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
    // Orphans do not count towards it; 0 means that no row was kept.
    std::int64_t maxId = 0;
};

Result<std::set<std::string>> sourceColumns(Database& source, const std::string& table) {
    auto rows = source.query("SELECT name FROM pragma_table_info(?)", {table});
    if (!rows) return std::unexpected(rows.error());
    std::set<std::string> out;
    for (const auto& r : *rows) out.insert(r.front().second.asText());
    return out;
}

// The source's rows of one table in the target's terms: times read by the storage's own rules,
// orphans set aside.
Result<Pending> readTable(Database& source, const TableDesc& table,
                          const std::map<std::string, std::set<std::int64_t>>& copiedIds,
                          CopiedTable& report) {
    Pending p{&table, {}, {}, 0};
    auto present = sourceColumns(source, table.name);
    if (!present) return std::unexpected(present.error());
    if (present->empty()) return p;  // the file never had this table
    // Filled in step with p.columns, so that index i means the same column in the description, in
    // the SELECT list and in each result row.
    std::vector<const Column*> columns;
    for (const auto& c : table.columns)
        if (present->contains(c.name)) {
            columns.push_back(&c);
            p.columns.push_back(c.name);
        }
    std::string list;
    for (const auto& name : p.columns)
        list += (list.empty() ? "" : ",") + quoteName(Engine::SQLite, name);
    // No condition on deleted_at: soft-deleted rows are copied as well.
    auto rows = source.query(fmt::format("SELECT {} FROM {} ORDER BY {}", list,
                                         quoteName(Engine::SQLite, table.name),
                                         quoteName(Engine::SQLite, "id")));
    if (!rows) return std::unexpected(rows.error());

    const std::set<std::int64_t>* parents = nullptr;
    // at() throws for a parent that was not read before, so the parent has to come earlier in
    // copyDatabase's list; that loop makes an entry even for a table without rows.
    if (table.foreignKey) parents = &copiedIds.at(table.foreignKey->parentTable);
    for (const auto& row : *rows) {
        std::vector<Value> values;
        std::int64_t id = 0;
        bool orphan = false;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Column& c = *columns[i];
            Value v = row[i].second;
            if (c.type == ColumnType::Id) id = v.asInt();
            // Parsing the text here lets the target write the moment in its own form, and an
            // unreadable time ends the copy before the target is touched. NULL passes through
            // unchanged.
            if (c.type == ColumnType::Time && !v.isNull()) {
                auto t = platform::parseStorage(v.asText());
                if (!t)
                    return platform::fail(fmt::format("{} {}: column {}: {}", table.name, id,
                                                      c.name, t.error().message));
                v = Value(*t);
            }
            // The parents are the kept rows, so orphans cascade: if portfolio 4 is set aside
            // because its user is missing, activity 17 with portfolio_id 4 becomes an orphan too.
            if (parents != nullptr && c.name == table.foreignKey->column &&
                !parents->contains(v.asInt())) {
                report.orphans.push_back(fmt::format("{} {}: {} {} has no row in {}", table.name,
                                                     id, c.name, v.asInt(),
                                                     table.foreignKey->parentTable));
                orphan = true;
            }
            values.push_back(std::move(v));
        }
        if (orphan) continue;
        p.maxId = std::max(p.maxId, id);
        p.rows.push_back(std::move(values));
    }
    return p;
}

Result<std::int64_t> countRows(Executor& ex, const std::string& table) {
    std::int64_t n = 0;
    auto ran = ex.query(fmt::format("SELECT count(*) FROM {}", quoteName(Engine::SQLite, table)),
                        {}, [&](const Statement& s) -> Result<void> {
                            n = s.integer(0);
                            return {};
                        });
    if (!ran) return std::unexpected(ran.error());
    return n;
}

}  // namespace

Result<std::vector<CopiedTable>> copyDatabase(Database& source, Database& target,
                                              OrphanRows orphans) {
    const Schema& schema = target.schema();
    const std::vector<TableDesc> remembered = rememberedTables();
    std::vector<const TableDesc*> tables = {&schema.users, &schema.portfolios, &schema.activities};
    for (const TableDesc& t : remembered) tables.push_back(&t);

    std::vector<CopiedTable> report;
    std::vector<Pending> pending;
    std::map<std::string, std::set<std::int64_t>> copiedIds;
    for (const TableDesc* t : tables) {
        // The reference holds for this pass of the loop; the next emplace_back may move the
        // elements.
        auto& r = report.emplace_back(CopiedTable{t->name, 0, {}});
        auto p = readTable(source, *t, copiedIds, r);
        if (!p) return std::unexpected(p.error());
        auto& ids = copiedIds[t->name];
        int idColumn = -1;
        for (std::size_t i = 0; i < p->columns.size(); ++i)
            if (p->columns[i] == "id") idColumn = static_cast<int>(i);
        for (const auto& row : p->rows)
            ids.insert(idColumn >= 0 ? row[static_cast<std::size_t>(idColumn)].asInt() : 0);
        r.rows = p->rows.size();
        pending.push_back(std::move(*p));
    }
    std::size_t orphanCount = 0;
    for (const auto& r : report) orphanCount += r.orphans.size();
    if (orphanCount > 0 && orphans == OrphanRows::Refuse) {
        std::string list;
        for (const auto& r : report)
            for (const auto& o : r.orphans) list += "\n  " + o;
        return platform::fail(fmt::format(
            "{} rows have no parent row, nothing was copied:{}\nrun again with --skip-orphans to "
            "copy everything else",
            orphanCount, list));
    }

    auto copied = target.transaction([&](Executor& ex) -> Result<void> {
        for (const TableDesc* t : tables) {
            // Every table is checked before the first insert, and soft-deleted rows count too,
            // since their ids could collide with copied ones.
            auto n = countRows(ex, t->name);
            if (!n) return std::unexpected(n.error());
            if (*n != 0)
                return platform::fail(fmt::format(
                    "the target already holds rows in {}; copy only into an empty database",
                    t->name));
        }
        for (const auto& p : pending) {
            if (p.columns.empty()) continue;
            std::string names, marks;
            for (const auto& c : p.columns) {
                names += (names.empty() ? "" : ",") + quoteName(Engine::SQLite, c);
                marks += marks.empty() ? "?" : ",?";
            }
            std::string insert =
                fmt::format("INSERT INTO {} ({}) VALUES ({})",
                            quoteName(Engine::SQLite, p.table->name), names, marks);
            for (const auto& row : p.rows)
                if (auto r = ex.run(insert, row); !r) return std::unexpected(r.error());
            // Rows that bring their own ids do not advance an id sequence, so without this step
            // the next assigned id could be one just copied. An engine without such a sequence
            // gives no statement, and an empty table needs none.
            if (auto catchUp = sequenceCatchUpSql(target.engine(), *p.table);
                catchUp && p.maxId > 0)
                if (auto r = ex.run(*catchUp, {p.maxId}); !r) return std::unexpected(r.error());
            // The table was empty at the start of this same transaction, so its count must equal
            // the rows sent; a difference fails the work and with it the whole copy.
            auto n = countRows(ex, p.table->name);
            if (!n) return std::unexpected(n.error());
            if (static_cast<std::size_t>(*n) != p.rows.size())
                return platform::fail(fmt::format("{}: {} rows copied, but the target holds {}",
                                                  p.table->name, p.rows.size(), *n));
        }
        return {};
    });
    if (!copied) return std::unexpected(copied.error());
    return report;
}

}  // namespace db
