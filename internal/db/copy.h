#pragma once
// Moving a household's SQLite file into a (PostgreSQL) database: every row of every table,
// parents first, with its own id, in one transaction on the target, which must be empty.
#include <string>
#include <vector>

#include "internal/db/database.h"

namespace db {

// Rows whose parent row is missing: SQLite never enforced the foreign keys, PostgreSQL does.
enum class OrphanRows {
    Refuse,  // report them and copy nothing
    Skip,    // report them and copy the rest
};

struct CopiedTable {
    std::string name;
    std::size_t rows = 0;
    std::vector<std::string>
        orphans;  // e.g. "activities 17: portfolio_id 4 has no row in portfolios"
};

// Copies the source's rows of the target's described tables into the migrated, empty target,
// moves each id sequence past the largest id, and checks each table's row count before the
// commit. Columns the source lacks take their defaults; columns the target does not describe are
// left behind. Nothing is written unless everything is.
Result<std::vector<CopiedTable>> copyDatabase(Database& source, Database& target,
                                              OrphanRows orphans);

}  // namespace db
