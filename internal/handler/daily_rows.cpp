/*
 * Works out the start of the current UTC day for the storage's row limit and words the refusal
 * when a write would exceed it.
 */
#include "internal/handler/daily_rows.h"

#include <fmt/format.h>

namespace handler {

namespace {

// 50000 as "50.000".
std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A dot goes before a digit when the digits left are a multiple of three: in 50000 that is
        // i = 2, with three left.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace

db::DailyRows todaysRows(const platform::Clock& clock, std::uint64_t userId) {
    constexpr std::int64_t kDayNanos = 86'400'000'000'000;
    const std::int64_t now = clock.now().unixNanos;
    // Adding a day keeps the remainder non-negative for times before 1970, so the result rounds
    // down: -1 gives -86400000000000, not 0.
    const std::int64_t midnight = now - ((now % kDayNanos) + kDayNanos) % kDayNanos;
    return db::DailyRows{.userId = userId, .since = {midnight, 0}, .limit = kDailyRowLimit};
}

std::string dailyLimitMessage(const db::DailyRowsOutcome& outcome, std::size_t adding) {
    // Compared first, since the unsigned subtraction would wrap above the limit; 49990 stored
    // leaves 10.
    const std::uint64_t left =
        outcome.storedBefore < kDailyRowLimit ? kDailyRowLimit - outcome.storedBefore : 0;
    return fmt::format(
        "Tageslimit erreicht: Pro Tag lassen sich höchstens {} Transaktionen speichern, heute "
        "sind es bereits {}. Es können heute noch {} gespeichert werden, diese Eingabe enthält "
        "{}. Bitte speichern Sie den Rest morgen (ab 0 Uhr UTC).",
        grouped(kDailyRowLimit), grouped(outcome.storedBefore), grouped(left), grouped(adding));
}

}  // namespace handler
