#pragma once
// Table descriptions are data: the same migration code creates and updates every table, on each
// engine in its own words (dialect.h), and the lean program passes its own activities
// description.
#include <optional>
#include <string>
#include <vector>

namespace db {

enum class ColumnType {
    Id,       // the row's key, assigned by the engine in ascending order
    Integer,  // a whole number, 64 bits
    Real,     // a double
    Text,
    Time,  // a time stamp
};

struct Column {
    std::string name;
    ColumnType type = ColumnType::Text;
    bool notNull = false;
    // The declared default, as the literal's content: "0", "EUR".
    std::optional<std::string> defaultValue;
};

// A column holding the id of a row of a parent table.
struct ForeignKey {
    std::string name;  // e.g. "fk_users_portfolios"
    std::string column;
    std::string parentTable;
};

// A key of an index after its first column: a column, or a column's time stamp as the instant
// it stands for (dialect.h, momentKey).
struct IndexKey {
    std::string column;
    bool moment = false;
};

struct Index {
    std::string name;
    std::string column;
    bool unique = false;
    std::vector<IndexKey> more = {};  // the further keys of an index over several
};

struct TableDesc {
    std::string name;
    std::vector<Column> columns;
    std::optional<ForeignKey> foreignKey;
    std::vector<Index> indexes;
};

// The tables of one program, parents first.
struct Schema {
    TableDesc users;
    TableDesc portfolios;
    TableDesc activities;
};

TableDesc usersTable();
TableDesc portfoliosTable();
// Whether the activities table has the converted price, fee and taxes columns.
enum class ConversionColumns { With, Without };
// The column mappings of the transaction import that users confirmed, one per user and header
// line; the same in both programs.
TableDesc importMappingsTable();
// The benchmark each portfolio's performance page compares with, as its owner last chose it.
TableDesc portfolioBenchmarksTable();
// The tables beside a program's three, the same in both programs, parents first: each program
// migrates them, so that either may remove an account's rows of them.
std::vector<TableDesc> rememberedTables();
TableDesc activitiesTable(ConversionColumns conversion);
// The three tables of a program whose activities have (or lack) the conversion columns.
Schema programSchema(ConversionColumns conversion);

}  // namespace db
