/*
 * Gives callers without an argument the activities table description for true.
 */
#include "internal/db/schema.h"

namespace db {

TableDesc activitiesTable() {
    return activitiesTable(true);
}

}  // namespace db
