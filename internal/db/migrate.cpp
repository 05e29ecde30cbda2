/*
 * Brings one SQLite table in line with its description while keeping its rows. migrateTable reads
 * the stored CREATE text and the column list, then creates the table, adds columns or rebuilds it,
 * as needed. A rebuild edits the stored text item by item, so columns and constraints unknown to
 * the description survive. Both sides' declarations are reduced to the same form before they are
 * compared. Indexes come last, since a rebuild drops the old table together with its indexes.
 */
#include "internal/db/migrate.h"

#include "internal/db/dialect.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace db {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Strips one matching pair only: `'USD'` becomes `USD`, while a lone quote character stays as it
// is. Defaults written with different quotes thus compare equal.
std::string unquote(std::string s) {
    if (s.size() >= 2) {
        char a = s.front(), b = s.back();
        if ((a == '"' && b == '"') || (a == '\'' && b == '\'') || (a == '`' && b == '`') ||
            (a == '[' && b == ']'))
            return s.substr(1, s.size() - 2);
    }
    return s;
}

std::string quoted(const std::string& identifier) {
    return "`" + identifier + "`";
}

constexpr Engine kSQLite = Engine::SQLite;

// The first token of a column-list item (the column name), unquoted; empty for table
// constraints.
std::string itemColumnName(const std::string& item) {
    std::size_t i = 0;
    while (i < item.size() && std::isspace(static_cast<unsigned char>(item[i]))) ++i;
    if (i == item.size()) return {};
    std::size_t end = i;
    char open = item[i];
    char close = open == '[' ? ']' : open;
    if (open == '`' || open == '"' || open == '\'' || open == '[') {
        end = item.find(close, i + 1);
        if (end == std::string::npos) return {};
        return item.substr(i + 1, end - i - 1);
    }
    while (end < item.size() && !std::isspace(static_cast<unsigned char>(item[end]))) ++end;
    std::string word = item.substr(i, end - i);
    static const char* kConstraintWords[] = {"constraint", "primary", "foreign", "unique", "check"};
    for (const char* w : kConstraintWords)
        if (lower(word) == w) return {};
    return word;
}

struct StoredColumn {
    std::string name;
    Declaration decl;
};

Result<std::vector<StoredColumn>> storedColumns(Executor& ex, const std::string& table) {
    auto rows = ex.query("PRAGMA table_info(" + quoted(table) + ")");
    if (!rows) return std::unexpected(rows.error());
    std::vector<StoredColumn> out;
    for (const auto& row : *rows) {
        StoredColumn c;
        for (const auto& [name, v] : row) {
            if (name == "name") c.name = v.asText();
            if (name == "type") c.decl.type = lower(v.asText());
            if (name == "notnull") c.decl.notNull = v.asInt() != 0;
            if (name == "pk") c.decl.primaryKey = v.asInt() != 0;
            // SQLite reports a default as it was written, quotes included; NULL means that none is
            // declared and leaves the optional unset.
            if (name == "dflt_value" && !v.isNull()) c.decl.defaultValue = unquote(v.asText());
        }
        out.push_back(std::move(c));
    }
    return out;
}

// For a primary key only the type and the key flag count; NOT NULL and the default are ignored
// there. Otherwise a stored `text` differs from a described `text NOT NULL`, which leads to a
// rebuild.
bool sameDeclaration(const Declaration& described, const Declaration& stored) {
    if (described.type != stored.type) return false;
    if (described.primaryKey || stored.primaryKey) return described.primaryKey == stored.primaryKey;
    return described.notNull == stored.notNull && described.defaultValue == stored.defaultValue;
}

// The outer Result tells whether the query failed, the inner optional whether the object exists;
// callers check both before using the text.
Result<std::optional<std::string>> storedSql(Executor& ex, const std::string& type,
                                             const std::string& name) {
    auto rows = ex.query("SELECT sql FROM sqlite_master WHERE type = ? AND name = ?", {type, name});
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::optional<std::string>{};
    return std::optional<std::string>{rows->front().front().second.asText()};
}

// Searches the CREATE text because SQLite's foreign key listing gives no constraint names. An
// unquoted name must be followed by a space, so `fk_a` is not found in `constraint fk_ab`.
bool hasConstraint(const std::string& createSql, const std::string& name) {
    std::string l = lower(createSql);
    std::string n = lower(name);
    for (const std::string& q : {"`" + n + "`", "\"" + n + "\"", n + " "})
        if (l.find("constraint " + q) != std::string::npos) return true;
    return false;
}

Result<void> createIndexes(Executor& ex, const TableDesc& table) {
    for (const auto& idx : table.indexes) {
        auto existing = storedSql(ex, "index", idx.name);
        if (!existing) return std::unexpected(existing.error());
        if (*existing) continue;
        if (auto r = ex.run(createIndexSql(kSQLite, table, idx)); !r)
            return std::unexpected(r.error());
    }
    return {};
}

// Opens no transaction of its own: if an index fails, the next migrateTable finds the table and
// creates the indexes still missing.
Result<void> createTable(Executor& ex, const TableDesc& table) {
    if (auto r = ex.run(createTableSql(kSQLite, table)); !r) return std::unexpected(r.error());
    return createIndexes(ex, table);
}

// Recreates the table from its stored declaration with the given items replaced or added,
// copying every row, inside one transaction.
Result<void> rebuild(Executor& ex, const TableDesc& table, const std::string& createSql,
                     const std::vector<Column>& replaced, bool addConstraint,
                     const std::vector<StoredColumn>& columns) {
    std::vector<std::string> items = splitTableItems(createSql);
    for (auto& item : items) {
        std::string name = itemColumnName(item);
        for (const auto& c : replaced)
            if (!name.empty() && name == c.name) item = columnItem(kSQLite, c);
    }
    // Appended last because SQLite wants table constraints after the column definitions.
    // `addConstraint` may be true only when the table describes a foreign key, which is
    // dereferenced here.
    if (addConstraint) items.push_back(foreignKeyClause(kSQLite, *table.foreignKey));

    std::string temp = table.name + "__temp";
    std::ostringstream create;
    create << "CREATE TABLE " << quoted(temp) << " (";
    for (std::size_t i = 0; i < items.size(); ++i) create << (i ? "," : "") << items[i];
    create << ")";
    std::string names;
    for (const auto& c : columns) {
        if (!names.empty()) names.push_back(',');
        names += quoted(c.name);
    }

    auto fk = ex.query("PRAGMA foreign_keys");
    if (!fk) return std::unexpected(fk.error());
    bool fkOn = !fk->empty() && fk->front().front().second.asInt() != 0;
    if (fkOn)
        if (auto r = ex.run("PRAGMA foreign_keys = OFF"); !r) return std::unexpected(r.error());

    auto result = ex.transaction([&]() -> Result<void> {
        // The copy lists the column names on both sides, so values go by name, not by position.
        // Dropping the old table frees its name for the rename. If a step fails, the rollback
        // leaves the old table in place.
        for (const std::string& sql :
             {create.str(),
              fmt::format("INSERT INTO {}({}) SELECT {} FROM {}", quoted(temp), names, names,
                          quoted(table.name)),
              "DROP TABLE " + quoted(table.name),
              fmt::format("ALTER TABLE {} RENAME TO {}", quoted(temp), quoted(table.name))})
            if (auto r = ex.run(sql); !r) return std::unexpected(r.error());
        return {};
    });
    // The setting belongs to the connection and no rollback restores it, so this runs after
    // success and failure alike.
    if (fkOn) (void)ex.run("PRAGMA foreign_keys = ON");
    return result;
}

}  // namespace

// Splits at whitespace outside quotes. `text NOT NULL DEFAULT 'a b'` gives the words text, NOT,
// NULL, DEFAULT and 'a b', hence type `text`, notNull set and default `a b`. An empty declaration
// gives an empty type with nothing set.
Declaration parseDeclaration(const std::string& declaration) {
    Declaration d;
    std::vector<std::string> words;
    std::string cur;
    char quote = 0;
    for (char c : declaration) {
        if (quote) {
            cur.push_back(c);
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
            cur.push_back(c);
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (!cur.empty()) words.push_back(std::move(cur)), cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) words.push_back(cur);
    if (words.empty()) return d;
    d.type = lower(words[0]);
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string w = lower(words[i]);
        if (w == "not" && i + 1 < words.size() && lower(words[i + 1]) == "null") d.notNull = true;
        if (w == "primary") d.primaryKey = true;
        if (w == "default" && i + 1 < words.size()) d.defaultValue = unquote(words[i + 1]);
    }
    return d;
}

// Cuts at commas outside quotes and nested parentheses: (`id` integer,`p` decimal(10,2)) gives two
// items, as the comma in (10,2) is met at depth 1. Text without an opening parenthesis gives none.
std::vector<std::string> splitTableItems(const std::string& createSql) {
    std::vector<std::string> items;
    std::size_t open = createSql.find('(');
    if (open == std::string::npos) return items;
    int depth = 0;
    char quote = 0;
    std::string cur;
    for (std::size_t i = open + 1; i < createSql.size(); ++i) {
        char c = createSql[i];
        if (quote) {
            cur.push_back(c);
            // A doubled quote, as in 'it''s', closes here and reopens at the next character, so it
            // needs no case of its own.
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '`' || c == '"' || c == '\'') quote = c;
        if (c == '[') quote = ']';
        if (c == '(') ++depth;
        if (c == ')') {
            if (depth == 0) break;
            --depth;
        }
        if (c == ',' && depth == 0) {
            items.push_back(std::move(cur));
            cur.clear();
            continue;
        }
        cur.push_back(c);
    }
    if (!cur.empty()) items.push_back(cur);
    return items;
}

Result<void> migrateTable(Executor& ex, const TableDesc& table) {
    auto createSql = storedSql(ex, "table", table.name);
    if (!createSql) return std::unexpected(createSql.error());
    if (!*createSql) return createTable(ex, table);

    auto columns = storedColumns(ex, table.name);
    if (!columns) return std::unexpected(columns.error());
    // Captures `columns` by reference, so once the list is read again below, it searches the new
    // one. Pointers it returned before that are then invalid.
    auto find = [&](const std::string& name) -> const StoredColumn* {
        for (const auto& c : *columns)
            if (c.name == name) return &c;
        return nullptr;
    };

    bool added = false;
    for (const auto& c : table.columns) {
        if (find(c.name)) continue;
        if (auto r = ex.run(addColumnSql(kSQLite, table, c)); !r) return std::unexpected(r.error());
        added = true;
    }
    // ADD COLUMN changes both the column list and the stored CREATE text, and a rebuild needs the
    // two in step: it creates the table from the text and copies by the list.
    if (added) {
        columns = storedColumns(ex, table.name);
        if (!columns) return std::unexpected(columns.error());
        createSql = storedSql(ex, "table", table.name);
        if (!createSql) return std::unexpected(createSql.error());
    }

    std::vector<Column> differing;
    for (const auto& c : table.columns)
        if (const auto* s = find(c.name);
            s && !sameDeclaration(parseDeclaration(columnDeclaration(kSQLite, c)), s->decl))
            differing.push_back(c);
    bool missingConstraint =
        table.foreignKey && !hasConstraint(**createSql, table.foreignKey->name);
    if (!differing.empty() || missingConstraint)
        if (auto r = rebuild(ex, table, **createSql, differing, missingConstraint, *columns); !r)
            return r;

    return createIndexes(ex, table);
}

}  // namespace db
