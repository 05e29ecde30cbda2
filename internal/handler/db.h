#pragma once
#include "internal/db/database.h"

namespace handler {

// The process-wide database handle, set once at start before the listener opens.
inline db::Database* DB = nullptr;

}  // namespace handler
