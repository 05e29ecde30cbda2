#pragma once
// Table descriptions are data: the same migration code creates and updates every table, and the
// lean program passes its own activities description.
#include <string>
#include <vector>

namespace db {

struct Column {
    std::string name;
    std::string declaration;  // e.g. "integer PRIMARY KEY AUTOINCREMENT"
};

struct Index {
    std::string name;
    std::string column;
    bool unique = false;
};

struct TableDesc {
    std::string name;
    std::vector<Column> columns;
    std::string constraintName;  // e.g. "fk_users_portfolios"; empty when none
    std::string constraint;      // the whole table constraint text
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
TableDesc activitiesTable(ConversionColumns conversion);
// The three tables of a program whose activities have (or lack) the conversion columns.
Schema programSchema(ConversionColumns conversion);

}  // namespace db
