#pragma once
// A point in time together with the zone offset it is written in. Stored time stamps carry the
// server's local offset; transaction dates are midnight UTC (+00:00).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/platform/result.h"

namespace platform {

struct Time {
    std::int64_t unixNanos = 0;      // nanoseconds since 1970-01-01 UTC
    std::int32_t offsetSeconds = 0;  // east of UTC

    bool isZero() const { return unixNanos == 0 && offsetSeconds == 0; }
    std::int64_t unixSeconds() const;  // floor division
    friend bool operator==(const Time&, const Time&) = default;
};

struct CivilDate {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

struct CivilTime {
    CivilDate date;
    int hour = 0, minute = 0, second = 0;
    std::int64_t nanos = 0;
};

// The local offset (east of UTC, seconds) in force at the given instant.
std::int32_t localOffsetAt(std::int64_t unixSeconds);
// The instant expressed in the local zone.
Time inLocalZone(std::int64_t unixNanos);
// The time from `since` to `at`, negative when `at` is the earlier.
inline std::chrono::nanoseconds elapsed(const Time& since, const Time& at) {
    return std::chrono::nanoseconds(at.unixNanos - since.unixNanos);
}
// Civil fields of the time in its own offset.
CivilTime civil(const Time& t);
// The calendar years a date may take. A time is counted in int64 nanoseconds since 1970, which
// reach from 1677-09-21 to 2262-04-11; outside these whole years a date would wrap around to
// another one, and inside them every day stays representable in every zone offset.
inline constexpr int kFirstYear = 1678;
inline constexpr int kLastYear = 2261;

// The first and the last day of those years.
inline constexpr std::chrono::sys_days kFirstDay{std::chrono::year{kFirstYear} / 1 / 1};
inline constexpr std::chrono::sys_days kLastDay{std::chrono::year{kLastYear} / 12 / 31};

// Midnight UTC of a calendar date; nothing unless validDate(d).
std::optional<Time> midnightUTC(const CivilDate& d);
// The day exists and its year lies in kFirstYear..kLastYear.
bool validDate(const CivilDate& d);
// The conversions between calendar fields and days since 1970-01-01 hold for the years that
// std::chrono::year holds (-32767..32767) and a month of 1..12; outside input reaches them only
// through validDate, parseDateText or dayOfTimestamp, which admit no other.
std::int64_t daysFromCivil(int y, int m, int d);
CivilDate civilFromDays(std::int64_t days);
// The day (since 1970-01-01) of a time stamp in seconds as seen at a zone offset, such as the
// quote service sends; nothing when the sum overflows or the day lies outside kFirstDay..kLastDay.
std::optional<std::int64_t> dayOfTimestamp(std::int64_t unixSeconds, std::int64_t offsetSeconds);

// "2025-07-05" of the time in its own zone, or of a calendar date.
std::string dateText(const Time& t);
std::string dateText(const CivilDate& d);
// Reads a date text: exactly four, two and two digits joined by hyphens, and a day that exists.
std::optional<CivilDate> parseDateText(std::string_view text);
// "05.07.2025" of the time in its own zone.
std::string germanDate(const Time& t);

// The storage text form: 2025-07-05 03:44:53.12345+02:00
std::string formatStorage(const Time& t);
// Reads every text form that the storage accepts (see time.cpp).
Result<Time> parseStorage(std::string_view text);
// RFC 3339 with up to nine fraction digits, trailing zeros dropped, Z for offset zero.
std::string formatRFC3339(const Time& t);
// "Mon, 02 Jan 2006 15:04:05 GMT"
std::string formatHTTPDate(std::int64_t unixSeconds);

// An injectable source of the present moment, in the local zone.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual Time now() const = 0;
};

class SystemClock final : public Clock {
  public:
    Time now() const override;
};

// The process-wide system clock.
const Clock& systemClock();

}  // namespace platform
