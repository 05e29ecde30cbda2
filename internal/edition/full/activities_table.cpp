/*
 * Supplies the argument-free activitiesTable, fixed to the variant with conversion columns.
 */
#include "internal/db/schema.h"

namespace db {

TableDesc activitiesTable() {
    return activitiesTable(ConversionColumns::With);
}

}  // namespace db
