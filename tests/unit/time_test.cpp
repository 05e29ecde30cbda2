/*
 * Tables of cases pin down how one instant, held as UTC nanoseconds plus an offset in seconds,
 * turns into stored text, calendar dates and day numbers, and back again. Formatting shifts the
 * shown clock by the offset, and parsing takes the offset off again, so a round trip must return
 * both fields. Two ranges matter: stored text may reach the exact ends of the signed 64-bit count,
 * while calendar dates are held to the full years 1678 to 2261. The tests share only the two
 * constants below and can run in any order.
 */
#include "internal/platform/time.h"

#include <gtest/gtest.h>

#include <utility>

#include <cstdint>
#include <optional>

using platform::Time;

namespace {

constexpr std::int64_t kSec = 1'000'000'000;
// 2025-07-05 01:44:53 UTC
constexpr std::int64_t kInstant = 1751679893;

}  // namespace

// The offset moves the displayed fields but not the count: 01:44:53 UTC at -05:30 shows as
// 20:14:53 on the previous day. Trailing zeros of the fraction are dropped, so 123450000 ns
// becomes .12345, and a zero fraction loses its point too.
TEST(StorageTime, WritesOffsetAndTrimmedFraction) {
    struct Case {
        Time t;
        const char* text;
    };
    const Case cases[] = {
        {{kInstant * kSec + 123450000, 7200}, "2025-07-05 03:44:53.12345+02:00"},
        {{kInstant * kSec, 0}, "2025-07-05 01:44:53+00:00"},
        {{kInstant * kSec + 1, -5 * 3600 - 1800}, "2025-07-04 20:14:53.000000001-05:30"},
        {*platform::midnightUTC({2025, 7, 1}), "2025-07-01 00:00:00+00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::formatStorage(c.t), c.text);
        auto back = platform::parseStorage(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(*back, c.t) << c.text;
    }
}

TEST(StorageTime, ReadsEveryAcceptedForm) {
    const std::int64_t utc = kInstant * kSec;
    struct Case {
        const char* text;
        std::int64_t nanos;
        std::int32_t offset;
    };
    // Text without a zone counts as UTC with offset 0. With +0200 the clock is two hours ahead, so
    // 03:44:53 yields the same count as 01:44:53Z. The zone name and the m= suffix change neither
    // result. Leaving out the seconds means second 0, hence the 53 seconds subtracted.
    const Case cases[] = {
        {"2025-07-05 03:44:53.5 +0200 CEST m=+0.000123", utc + kSec / 2, 7200},
        {"2025-07-05 03:44:53 +0200 CEST", utc, 7200},
        {"2025-07-05 03:44:53.5+02:00", utc + kSec / 2, 7200},
        {"2025-07-05T03:44:53+02:00", utc, 7200},
        {"2025-07-05T01:44:53Z", utc, 0},
        {"2025-07-05 01:44:53.25", utc + kSec / 4, 0},
        {"2025-07-05T01:44:53.25", utc + kSec / 4, 0},
        {"2025-07-05 01:44:53", utc, 0},
        {"2025-07-05T01:44:53", utc, 0},
        {"2025-07-05 01:44", utc - 53 * kSec, 0},
        {"2025-07-05T01:44", utc - 53 * kSec, 0},
        {"2025-07-05", platform::midnightUTC({2025, 7, 5})->unixNanos, 0},
    };
    for (const auto& c : cases) {
        auto t = platform::parseStorage(c.text);
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->unixNanos, c.nanos) << c.text;
        EXPECT_EQ(t->offsetSeconds, c.offset) << c.text;
    }
    for (const char* bad : {"", "2025-02-30", "05.07.2025", "2025-07-05 25:00:00", "yesterday"})
        EXPECT_FALSE(platform::parseStorage(bad)) << bad;
}

TEST(StorageTime, RefusesTimesBeyondTheNanosecondCountInsteadOfWrapping) {
    // The count reaches from 1677-09-21 00:12:43.145224192 to 2262-04-11 23:47:16.854775807 UTC.
    struct Case {
        const char* text;
        std::optional<std::int64_t> nanos;
    };
    // The limit applies to the UTC instant, not to the written date. 23:00 on 11 April at -01:00
    // is midnight UTC on the 12th and too late, while 01:00 on the 12th at +02:00 is 23:00 UTC on
    // the 11th and fits. The lowest value is -9223372037 whole seconds plus 145224192 ns: those
    // seconds alone overflow once multiplied out, though the sum fits.
    const Case cases[] = {
        {"2262-04-11 23:47:16.854775807+00:00", INT64_MAX},
        {"2262-04-11 23:47:16.854775808+00:00", std::nullopt},
        {"2262-04-12", std::nullopt},
        {"2262-04-11 23:00:00-01:00", std::nullopt},
        {"2262-04-12 01:00:00+02:00", 9223369200LL * kSec},
        {"9999-12-31 23:59:59.999999999+00:00", std::nullopt},
        {"1677-09-21 00:12:43.145224192+00:00", INT64_MIN},
        {"1677-09-21 00:12:43+00:00", std::nullopt},
        {"1677-09-21", std::nullopt},
        {"0000-01-01", std::nullopt},
    };
    for (const auto& c : cases) {
        auto t = platform::parseStorage(c.text);
        // Stops the test on a mismatch, so the expected value is dereferenced below only when both
        // sides hold one.
        ASSERT_EQ(t.has_value(), c.nanos.has_value()) << c.text;
        if (t) {
            EXPECT_EQ(t->unixNanos, *c.nanos) << c.text;
        }
    }
}

// 1677-12-31 and 2262-01-01 would fit the nanosecond count, yet they are refused because their
// years are only partly covered by it. validDate and midnightUTC must agree on every row.
TEST(CalendarDates, MidnightOnlyForExistingDaysOfTheHeldYears) {
    struct Case {
        platform::CivilDate date;
        const char* stored;  // nullptr: refused
    };
    const Case cases[] = {
        {{1678, 1, 1}, "1678-01-01 00:00:00+00:00"},
        {{2261, 12, 31}, "2261-12-31 00:00:00+00:00"},
        {{2024, 2, 29}, "2024-02-29 00:00:00+00:00"},
        {{1677, 12, 31}, nullptr},
        {{2262, 1, 1}, nullptr},
        {{2262, 4, 12}, nullptr},
        {{0, 1, 1}, nullptr},
        {{9999, 12, 31}, nullptr},
        {{2025, 2, 29}, nullptr},
        {{2025, 13, 1}, nullptr},
        {{2025, 4, 0}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.date.year << "-" << c.date.month << "-" << c.date.day);
        auto t = platform::midnightUTC(c.date);
        EXPECT_EQ(platform::validDate(c.date), c.stored != nullptr);
        ASSERT_EQ(t.has_value(), c.stored != nullptr);
        if (!t) continue;
        EXPECT_EQ(platform::formatStorage(*t), c.stored);
        EXPECT_EQ(platform::civil(*t).date, c.date);
    }
}

TEST(CalendarDates, DaysAndFieldsAgreeUpToTheCalendarTypesEdges) {
    // Days count from 1970-01-01 as 0. For 2000-02-29: 30 years of 365 days give 10950, seven leap
    // days before 2000 make 10957, and 59 days into the year give 11016. The last two rows use the
    // lowest and highest years std::chrono::year can hold.
    const std::pair<platform::CivilDate, std::int64_t> cases[] = {
        {{1970, 1, 1}, 0},           {{1969, 12, 31}, -1},        {{2000, 2, 29}, 11016},
        {{2000, 3, 1}, 11017},       {{1678, 1, 1}, -106650},     {{2261, 12, 31}, 106650},
        {{-32767, 1, 1}, -12687428}, {{32767, 12, 31}, 11248737},
    };
    for (const auto& [date, days] : cases) {
        SCOPED_TRACE(platform::dateText(date));
        EXPECT_EQ(platform::daysFromCivil(date.year, date.month, date.day), days);
        EXPECT_EQ(platform::civilFromDays(days), date);
    }
    // A day past the month's end counts on into the next month, as before.
    EXPECT_EQ(platform::daysFromCivil(2025, 2, 29), platform::daysFromCivil(2025, 3, 1));
    EXPECT_EQ(platform::kFirstDay.time_since_epoch().count(), -106650);
    EXPECT_EQ(platform::kLastDay.time_since_epoch().count(), 106650);
}

TEST(CalendarDates, TimestampsNameADayOnlyWithinTheHeldYears) {
    constexpr std::int64_t kDay = 86400;
    constexpr std::int64_t first = -106650, last = 106650;
    // The day is the sum of seconds and offset divided by 86400, rounded down; truncating would
    // put second -1 on day 0. With 86399 and offset 1 the sum is 86400, so day 1. An offset of -1
    // likewise pushes the first held midnight out of range.
    const struct {
        std::int64_t seconds, offset;
        std::optional<std::int64_t> day;
    } cases[] = {
        {0, 0, 0},
        {-1, 0, -1},  // a moment before 1970 falls on its own day
        {kDay - 1, 1, 1},
        {first * kDay, 0, first},
        {first * kDay - 1, 0, std::nullopt},
        {first * kDay, -1, std::nullopt},
        {last * kDay + kDay - 1, 0, last},
        {last * kDay + kDay, 0, std::nullopt},
        {1'000'000'000'000'000, 0, std::nullopt},  // the year 31,690,708
        {INT64_MAX, 0, std::nullopt},
        {INT64_MIN, 0, std::nullopt},
        {INT64_MAX, 1, std::nullopt},  // the sum overflows
        {INT64_MIN, -1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::dayOfTimestamp(c.seconds, c.offset), c.day)
            << c.seconds << " " << c.offset;
}

// The HTTP form takes plain seconds and prints GMT, whereas RFC 3339 keeps the offset and writes Z
// for zero, where the storage form writes +00:00.
TEST(TimeTexts, DatesAndHttpAndRfc3339) {
    Time t{kInstant * kSec, 7200};
    EXPECT_EQ(platform::dateText(t), "2025-07-05");
    EXPECT_EQ(platform::germanDate(t), "05.07.2025");
    EXPECT_EQ(platform::formatHTTPDate(1), "Thu, 01 Jan 1970 00:00:01 GMT");
    EXPECT_EQ(platform::formatHTTPDate(kInstant), "Sat, 05 Jul 2025 01:44:53 GMT");
    EXPECT_EQ(platform::formatRFC3339({kInstant * kSec + 500000000, 0}), "2025-07-05T01:44:53.5Z");
    EXPECT_EQ(platform::formatRFC3339(t), "2025-07-05T03:44:53+02:00");
}

TEST(TimeTexts, DatesOfEveryYearArePaddedAsBefore) {
    // Years outside four digits are written as the format "{:04d}-{:02d}-{:02d}" wrote them.
    const std::pair<platform::CivilDate, const char*> cases[] = {
        {{5, 3, 9}, "0005-03-09"},
        {{-5, 1, 1}, "-005-01-01"},
        {{12345, 12, 31}, "12345-12-31"},
        {{0, 10, 10}, "0000-10-10"},
    };
    for (const auto& [date, text] : cases) EXPECT_EQ(platform::dateText(date), text);
}
