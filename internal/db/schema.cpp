#include "internal/db/schema.h"

namespace db {

namespace {

Column id() {
    return {"id", ColumnType::Id, false, std::nullopt};
}
Column required(std::string name, ColumnType type) {
    return {std::move(name), type, true, std::nullopt};
}
Column optional(std::string name, ColumnType type) {
    return {std::move(name), type, false, std::nullopt};
}
Column withDefault(std::string name, ColumnType type, std::string value, bool notNull = false) {
    return {std::move(name), type, notNull, std::move(value)};
}

// Every table keeps when its rows were written and when they were deleted (soft deletion).
void addTimes(std::vector<Column>& columns) {
    for (const char* name : {"created_at", "updated_at", "deleted_at"})
        columns.push_back(optional(name, ColumnType::Time));
}

}  // namespace

TableDesc usersTable() {
    TableDesc t{"users",
                {id(), required("username", ColumnType::Text), required("email", ColumnType::Text),
                 required("password", ColumnType::Text)},
                std::nullopt,
                {{"idx_users_username", "username", true},
                 {"idx_users_email", "email", true},
                 {"idx_users_deleted_at", "deleted_at", false}}};
    addTimes(t.columns);
    return t;
}

TableDesc portfoliosTable() {
    TableDesc t{
        "portfolios",
        {id(), required("user_id", ColumnType::Integer), required("name", ColumnType::Text),
         required("base_currency", ColumnType::Text), optional("description", ColumnType::Text)},
        ForeignKey{"fk_users_portfolios", "user_id", "users"},
        {{"idx_portfolios_user_id", "user_id", false},
         {"idx_portfolios_deleted_at", "deleted_at", false}}};
    addTimes(t.columns);
    return t;
}

TableDesc activitiesTable(ConversionColumns conversion) {
    TableDesc t{"activities",
                {id(), required("portfolio_id", ColumnType::Integer),
                 required("stock", ColumnType::Text), required("type", ColumnType::Text),
                 required("amount", ColumnType::Real), withDefault("price", ColumnType::Real, "0")},
                ForeignKey{"fk_portfolios_activities", "portfolio_id", "portfolios"},
                {{"idx_activities_portfolio_id", "portfolio_id", false},
                 {"idx_activities_deleted_at", "deleted_at", false},
                 // The history page of a long portfolio: its symbols and types, the count of each
                 // pair and its first date are read from the first, the page's rows in time order
                 // from the second, both without visiting the table. Files without them work the
                 // same, only slower; the migration adds them.
                 {"idx_activities_portfolio_live_stock",
                  "portfolio_id",
                  false,
                  {{"deleted_at"}, {"stock"}, {"type"}, {"date"}}},
                 {"idx_activities_portfolio_live_moment",
                  "portfolio_id",
                  false,
                  {{"deleted_at"}, {"date", true}, {"stock"}, {"type"}, {"date"}}}}};
    if (conversion == ConversionColumns::With)
        for (const char* name : {"converted_price", "fee", "taxes"})
            t.columns.push_back(withDefault(name, ColumnType::Real, "0"));
    t.columns.push_back(withDefault("currency", ColumnType::Text, "EUR", true));
    t.columns.push_back(required("date", ColumnType::Time));
    t.columns.push_back(optional("note", ColumnType::Text));
    addTimes(t.columns);
    // 1 where the currency is the base currency put in for want of the quote service's answer.
    // Last, where adding it to an existing file puts it too, so that new and migrated files
    // declare the same columns in the same order. Both programs keep it.
    t.columns.push_back(withDefault("currency_estimated", ColumnType::Integer, "0", true));
    return t;
}

TableDesc importMappingsTable() {
    return {"import_mappings",
            {id(), required("user_id", ColumnType::Integer),
             required("header_line", ColumnType::Text), required("mapping", ColumnType::Text),
             optional("created_at", ColumnType::Time), optional("updated_at", ColumnType::Time)},
            ForeignKey{"fk_users_import_mappings", "user_id", "users"},
            {{"idx_import_mappings_user_id", "user_id", false}}};
}

TableDesc portfolioBenchmarksTable() {
    return {
        "portfolio_benchmarks",
        {id(), required("portfolio_id", ColumnType::Integer), required("symbol", ColumnType::Text),
         optional("created_at", ColumnType::Time), optional("updated_at", ColumnType::Time)},
        ForeignKey{"fk_portfolios_portfolio_benchmarks", "portfolio_id", "portfolios"},
        {{"idx_portfolio_benchmarks_portfolio_id", "portfolio_id", false}}};
}

std::vector<TableDesc> rememberedTables() {
    return {importMappingsTable(), portfolioBenchmarksTable()};
}

Schema programSchema(ConversionColumns conversion) {
    return {usersTable(), portfoliosTable(), activitiesTable(conversion)};
}

}  // namespace db
