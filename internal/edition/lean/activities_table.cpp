#include "internal/db/schema.h"

namespace db {

// A file shared with app keeps the extra columns (migration drops nothing); rows written here
// leave them at their default.
TableDesc activitiesTable() {
    return activitiesTable(ConversionColumns::Without);
}

}  // namespace db
