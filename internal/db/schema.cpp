#include "internal/db/schema.h"

namespace db {

TableDesc usersTable() {
    return {"users",
            {{"id", "integer PRIMARY KEY AUTOINCREMENT"},
             {"username", "text NOT NULL"},
             {"email", "text NOT NULL"},
             {"password", "text NOT NULL"},
             {"created_at", "datetime"},
             {"updated_at", "datetime"},
             {"deleted_at", "datetime"}},
            "",
            "",
            {{"idx_users_username", "username", true},
             {"idx_users_email", "email", true},
             {"idx_users_deleted_at", "deleted_at", false}}};
}

TableDesc portfoliosTable() {
    return {"portfolios",
            {{"id", "integer PRIMARY KEY AUTOINCREMENT"},
             {"user_id", "integer NOT NULL"},
             {"name", "text NOT NULL"},
             {"base_currency", "text NOT NULL"},
             {"description", "text"},
             {"created_at", "datetime"},
             {"updated_at", "datetime"},
             {"deleted_at", "datetime"}},
            "fk_users_portfolios",
            "CONSTRAINT `fk_users_portfolios` FOREIGN KEY (`user_id`) REFERENCES `users`(`id`)",
            {{"idx_portfolios_user_id", "user_id", false},
             {"idx_portfolios_deleted_at", "deleted_at", false}}};
}

TableDesc activitiesTable(ConversionColumns conversion) {
    TableDesc t{"activities",
                {{"id", "integer PRIMARY KEY AUTOINCREMENT"},
                 {"portfolio_id", "integer NOT NULL"},
                 {"stock", "text NOT NULL"},
                 {"type", "text NOT NULL"},
                 {"amount", "real NOT NULL"},
                 {"price", "real DEFAULT 0"}},
                "fk_portfolios_activities",
                "CONSTRAINT `fk_portfolios_activities` FOREIGN KEY (`portfolio_id`) REFERENCES "
                "`portfolios`(`id`)",
                {{"idx_activities_portfolio_id", "portfolio_id", false},
                 {"idx_activities_deleted_at", "deleted_at", false}}};
    if (conversion == ConversionColumns::With) {
        t.columns.push_back({"converted_price", "real DEFAULT 0"});
        t.columns.push_back({"fee", "real DEFAULT 0"});
        t.columns.push_back({"taxes", "real DEFAULT 0"});
    }
    for (Column c : std::initializer_list<Column>{{"currency", "text NOT NULL DEFAULT \"EUR\""},
                                                  {"date", "datetime NOT NULL"},
                                                  {"note", "text"},
                                                  {"created_at", "datetime"},
                                                  {"updated_at", "datetime"},
                                                  {"deleted_at", "datetime"}})
        t.columns.push_back(std::move(c));
    return t;
}

TableDesc importMappingsTable() {
    return {"import_mappings",
            {{"id", "integer PRIMARY KEY AUTOINCREMENT"},
             {"user_id", "integer NOT NULL"},
             {"header_line", "text NOT NULL"},
             {"mapping", "text NOT NULL"},
             {"created_at", "datetime"},
             {"updated_at", "datetime"}},
            "fk_users_import_mappings",
            "CONSTRAINT `fk_users_import_mappings` FOREIGN KEY (`user_id`) REFERENCES "
            "`users`(`id`)",
            {{"idx_import_mappings_user_id", "user_id", false}}};
}

Schema programSchema(ConversionColumns conversion) {
    return {usersTable(), portfoliosTable(), activitiesTable(conversion)};
}

}  // namespace db
