#pragma once
// How many transactions a user may store in one day (UTC), by form and import together: enough
// for five full import files, while one visitor cannot fill the disk for everyone.
#include <cstddef>
#include <cstdint>
#include <string>

#include "internal/db/database.h"
#include "internal/platform/time.h"

namespace handler {

inline constexpr std::uint64_t kDailyRowLimit = 50'000;

// The user's rows of the day of the clock's present moment.
db::DailyRows todaysRows(const platform::Clock& clock, std::uint64_t userId);

// What a refused write of `adding` rows is told.
std::string dailyLimitMessage(const db::DailyRowsOutcome& outcome, std::size_t adding);

}  // namespace handler
