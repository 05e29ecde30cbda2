#include "internal/platform/time.h"

#include <fmt/format.h>

#include <cctype>
#include <ctime>
#include <optional>

namespace platform {

namespace chr = std::chrono;

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// The calendar date of the fields, or nothing for a year beyond what std::chrono::year holds:
// its constructor would keep only the low bits of such a year and so name another date.
std::optional<chr::year_month_day> calendarDate(const CivilDate& d) {
    if (d.year < static_cast<int>(chr::year::min()) || d.year > static_cast<int>(chr::year::max()))
        return std::nullopt;
    return chr::year{d.year} / chr::month{static_cast<unsigned>(d.month)} /
           chr::day{static_cast<unsigned>(d.day)};
}

CivilDate civilOf(const chr::year_month_day& ymd) {
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// A tiny cursor over the text being parsed; every reader consumes exactly what it accepts.
struct Cursor {
    std::string_view s;
    std::size_t i = 0;

    bool done() const { return i == s.size(); }
    bool eat(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    std::optional<int> digits(int n) {
        if (i + n > s.size()) return std::nullopt;
        int v = 0;
        for (int k = 0; k < n; ++k) {
            char c = s[i + k];
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        i += n;
        return v;
    }
};

struct Parsed {
    CivilTime ct;
    std::int32_t offset = 0;
};

bool existingDay(const CivilDate& d) {
    // Negative fields would wrap around in the calendar types' unsigned month and day.
    if (d.month < 1 || d.day < 1) return false;
    const auto ymd = calendarDate(d);
    return ymd && ymd->ok();
}

// The instant of civil fields written in the given offset, or nothing when it lies beyond what
// the nanosecond count holds (the text form allows years 0000 to 9999).
std::optional<Time> fromCivil(const CivilTime& c, std::int32_t offset) {
    std::int64_t secs = daysFromCivil(c.date.year, c.date.month, c.date.day) * 86400 +
                        c.hour * 3600 + c.minute * 60 + c.second - offset;
    std::int64_t frac = c.nanos;
    if (secs < 0 && frac > 0) {
        // Borrow a second so that the earliest instants, whose whole seconds alone lie just
        // beyond the count, still fit.
        ++secs;
        frac -= kNanosPerSecond;
    }
    std::int64_t nanos = 0;
    if (__builtin_mul_overflow(secs, kNanosPerSecond, &nanos) ||
        __builtin_add_overflow(nanos, frac, &nanos))
        return std::nullopt;
    return Time{nanos, offset};
}

std::optional<Time> toTime(const Parsed& p) {
    const CivilTime& c = p.ct;
    if (!existingDay(c.date) || c.hour > 23 || c.minute > 59 || c.second > 59) return std::nullopt;
    return fromCivil(c, p.offset);
}

// Civil fields of a count of seconds in local reckoning (seconds since 1970 plus the offset).
CivilTime civilOfSeconds(std::int64_t local) {
    const chr::sys_seconds at{chr::seconds{local}};
    const auto day = chr::floor<chr::days>(at);
    const chr::hh_mm_ss clock{at - day};
    CivilTime c;
    c.date = civilFromDays(day.time_since_epoch().count());
    c.hour = static_cast<int>(clock.hours().count());
    c.minute = static_cast<int>(clock.minutes().count());
    c.second = static_cast<int>(clock.seconds().count());
    return c;
}

bool readDate(Cursor& cur, CivilDate& d) {
    auto y = cur.digits(4);
    if (!y || !cur.eat('-')) return false;
    auto m = cur.digits(2);
    if (!m || !cur.eat('-')) return false;
    auto dd = cur.digits(2);
    if (!dd) return false;
    d = {*y, *m, *dd};
    return true;
}

}  // namespace

std::optional<CivilDate> parseDateText(std::string_view text) {
    Cursor cur{text};
    CivilDate d;
    if (!readDate(cur, d) || !cur.done() || !validDate(d)) return std::nullopt;
    return d;
}

namespace {

// hh:mm[:ss[.fraction]]; withSeconds tells whether seconds are required.
bool readClock(Cursor& cur, CivilTime& ct, bool withSeconds, bool allowFraction) {
    auto h = cur.digits(2);
    if (!h || !cur.eat(':')) return false;
    auto mi = cur.digits(2);
    if (!mi) return false;
    ct.hour = *h;
    ct.minute = *mi;
    if (!withSeconds) return true;
    if (!cur.eat(':')) return false;
    auto se = cur.digits(2);
    if (!se) return false;
    ct.second = *se;
    if (allowFraction && cur.eat('.')) {
        std::int64_t frac = 0;
        int n = 0;
        while (!cur.done() && std::isdigit(static_cast<unsigned char>(cur.s[cur.i]))) {
            if (n < 9) {
                frac = frac * 10 + (cur.s[cur.i] - '0');
                ++n;
            }
            ++cur.i;
        }
        if (n == 0) return false;
        for (int k = n; k < 9; ++k) frac *= 10;
        ct.nanos = frac;
    }
    return true;
}

// +hh:mm when colon, else +hhmm.
bool readOffset(Cursor& cur, std::int32_t& off, bool colon) {
    int sign;
    if (cur.eat('+'))
        sign = 1;
    else if (cur.eat('-'))
        sign = -1;
    else
        return false;
    auto h = cur.digits(2);
    if (!h) return false;
    if (colon && !cur.eat(':')) return false;
    auto m = cur.digits(2);
    if (!m) return false;
    off = sign * (*h * 3600 + *m * 60);
    return true;
}

enum class Sep { Blank, T };
enum class Clk { None, HM, HMS, HMSFrac };
enum class Off { None, Colon };

std::optional<Time> tryLayout(std::string_view text, Sep sep, Clk clk, Off off) {
    Cursor cur{text};
    Parsed p;
    if (!readDate(cur, p.ct.date)) return std::nullopt;
    if (clk != Clk::None) {
        if (!cur.eat(sep == Sep::Blank ? ' ' : 'T')) return std::nullopt;
        if (!readClock(cur, p.ct, clk != Clk::HM, clk == Clk::HMSFrac)) return std::nullopt;
    }
    if (off == Off::Colon && !readOffset(cur, p.offset, true)) return std::nullopt;
    if (!cur.done()) return std::nullopt;
    return toTime(p);
}

// The long form that a time's default text takes: "2006-01-02 15:04:05.999999999 -0700 MST",
// possibly followed by a monotonic clock reading " m=+0.000" which is ignored.
std::optional<Time> tryLongForm(std::string_view text) {
    if (auto m = text.find(" m="); m != std::string_view::npos) text = text.substr(0, m);
    Cursor cur{text};
    Parsed p;
    if (!readDate(cur, p.ct.date) || !cur.eat(' ')) return std::nullopt;
    if (!readClock(cur, p.ct, true, true) || !cur.eat(' ')) return std::nullopt;
    if (!readOffset(cur, p.offset, false) || !cur.eat(' ')) return std::nullopt;
    if (cur.done()) return std::nullopt;  // a zone abbreviation must follow
    for (; !cur.done(); ++cur.i)
        if (cur.s[cur.i] == ' ') return std::nullopt;
    return toTime(p);
}

}  // namespace

std::int64_t Time::unixSeconds() const {
    return chr::floor<chr::seconds>(chr::nanoseconds{unixNanos}).count();
}

std::int64_t daysFromCivil(int y, int m, int d) {
    // A day past the month's end counts on into the next months, as the calendar types do.
    const auto ymd = chr::year{y} / chr::month{static_cast<unsigned>(m)} / chr::day{1};
    return (chr::sys_days{ymd} + chr::days{d - 1}).time_since_epoch().count();
}

CivilDate civilFromDays(std::int64_t days) {
    return civilOf(chr::year_month_day{chr::sys_days{chr::days{days}}});
}

std::optional<std::int64_t> dayOfTimestamp(std::int64_t unixSeconds, std::int64_t offsetSeconds) {
    std::int64_t local = 0;
    if (__builtin_add_overflow(unixSeconds, offsetSeconds, &local)) return std::nullopt;
    const auto day = chr::floor<chr::days>(chr::sys_seconds{chr::seconds{local}});
    if (day < kFirstDay || day > kLastDay) return std::nullopt;
    return day.time_since_epoch().count();
}

bool validDate(const CivilDate& d) {
    return d.year >= kFirstYear && d.year <= kLastYear && existingDay(d);
}

std::int32_t localOffsetAt(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<std::int32_t>(tm.tm_gmtoff);
}

Time inLocalZone(std::int64_t unixNanos) {
    return Time{unixNanos, localOffsetAt(Time{unixNanos, 0}.unixSeconds())};
}

CivilTime civil(const Time& t) {
    CivilTime c = civilOfSeconds(t.unixSeconds() + t.offsetSeconds);
    c.nanos = t.unixNanos - t.unixSeconds() * kNanosPerSecond;
    return c;
}

std::optional<Time> midnightUTC(const CivilDate& d) {
    if (!validDate(d)) return std::nullopt;
    return fromCivil(CivilTime{.date = d}, 0);
}

std::string dateText(const Time& t) {
    return dateText(civil(t).date);
}

namespace {

// Appends `value` with at least `width` digits, zero-padded as "{:0Nd}" writes it. Dates are
// written on every row of every page; formatting each field through fmt cost a tenth of a view.
void appendPadded(std::string& out, std::int64_t value, int width) {
    if (value < 0) {
        out.push_back('-');
        // As fmt pads: the sign counts towards the width.
        appendPadded(out, -value, width - 1);
        return;
    }
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int k = n; k < width; ++k) out.push_back('0');
    while (n > 0) out.push_back(digits[--n]);
}

void appendDate(std::string& out, const CivilDate& d, char separator = '-') {
    appendPadded(out, d.year, 4);
    out.push_back(separator);
    appendPadded(out, d.month, 2);
    out.push_back(separator);
    appendPadded(out, d.day, 2);
}

void appendClock(std::string& out, const CivilTime& c) {
    appendPadded(out, c.hour, 2);
    out.push_back(':');
    appendPadded(out, c.minute, 2);
    out.push_back(':');
    appendPadded(out, c.second, 2);
}

void appendFraction(std::string& out, std::int64_t nanos) {
    if (nanos == 0) return;
    out.push_back('.');
    const std::size_t start = out.size();
    appendPadded(out, nanos, 9);
    while (out.size() > start && out.back() == '0') out.pop_back();
}

void appendOffset(std::string& out, std::int32_t off) {
    out.push_back(off < 0 ? '-' : '+');
    const std::int64_t a = off < 0 ? -static_cast<std::int64_t>(off) : off;
    appendPadded(out, a / 3600, 2);
    out.push_back(':');
    appendPadded(out, a % 3600 / 60, 2);
}

// The date, `between`, the time of day with its fraction, and the offset ("Z" for UTC where
// `utcAsZ`): the stored form and RFC 3339 differ only there.
std::string timestampText(const Time& t, char between, bool utcAsZ) {
    auto c = civil(t);
    std::string out;
    out.reserve(35);
    appendDate(out, c.date);
    out.push_back(between);
    appendClock(out, c);
    appendFraction(out, c.nanos);
    if (utcAsZ && t.offsetSeconds == 0)
        out.push_back('Z');
    else
        appendOffset(out, t.offsetSeconds);
    return out;
}

}  // namespace

std::string dateText(const CivilDate& d) {
    std::string out;
    out.reserve(10);
    appendDate(out, d);
    return out;
}

std::string germanDate(const Time& t) {
    auto c = civil(t);
    std::string out;
    out.reserve(10);
    appendPadded(out, c.date.day, 2);
    out.push_back('.');
    appendPadded(out, c.date.month, 2);
    out.push_back('.');
    appendPadded(out, c.date.year, 4);
    return out;
}

std::string formatStorage(const Time& t) {
    return timestampText(t, ' ', false);
}

std::string formatRFC3339(const Time& t) {
    return timestampText(t, 'T', true);
}

std::string formatHTTPDate(std::int64_t unixSeconds) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    auto c = civilOfSeconds(unixSeconds);
    const chr::weekday wd{chr::floor<chr::days>(chr::sys_seconds{chr::seconds{unixSeconds}})};
    return fmt::format("{}, {:02d} {} {:04d} {:02d}:{:02d}:{:02d} GMT", kDays[wd.c_encoding()],
                       c.date.day, kMonths[c.date.month - 1], c.date.year, c.hour, c.minute,
                       c.second);
}

Result<Time> parseStorage(std::string_view text) {
    std::string_view s = text;
    if (!s.empty() && s.back() == 'Z') s.remove_suffix(1);  // a trailing Z means UTC
    // The form the storage writes comes first: it is what nearly every read meets, and no text
    // fits both it and the long form (which has a blank before its offset), so the outcome is
    // that of the order below. Trying the long form first made every stored time two passes.
    if (auto t = tryLayout(s, Sep::Blank, Clk::HMSFrac, Off::Colon)) return *t;
    if (auto t = tryLongForm(s)) return *t;
    // The remaining forms, most specific first; without an offset the time is UTC.
    struct Layout {
        Sep sep;
        Clk clk;
        Off off;
    };
    static constexpr Layout kLayouts[] = {
        {Sep::T, Clk::HMSFrac, Off::Colon}, {Sep::Blank, Clk::HMSFrac, Off::None},
        {Sep::T, Clk::HMSFrac, Off::None},  {Sep::Blank, Clk::HMS, Off::None},
        {Sep::T, Clk::HMS, Off::None},      {Sep::Blank, Clk::HM, Off::None},
        {Sep::T, Clk::HM, Off::None},       {Sep::Blank, Clk::None, Off::None},
    };
    for (const auto& l : kLayouts)
        if (auto t = tryLayout(s, l.sep, l.clk, l.off)) return *t;
    return fail(fmt::format("unsupported time text \"{}\"", text));
}

Time SystemClock::now() const {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return inLocalZone(ns);
}

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

}  // namespace platform
