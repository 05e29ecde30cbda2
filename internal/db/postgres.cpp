/*
 * Runs statements on a PostgreSQL server through libpq, with parameters and results as text.
 * Preparing renders the SQL and may cache it; binding turns the values into strings; the first
 * step sends the statement, and later steps move through the rows already fetched, which the
 * column readers parse. Cache entries belong to the connection, while their ready flag holds for
 * one server session, so setting up a session clears it.
 */
#include "internal/db/postgres.h"

#include <fmt/format.h>

#include <charconv>

#include "internal/db/dialect.h"

namespace db {

namespace {

// libpq's type ids of the columns this layer reads (pg_type.oid).
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700, kTimestamptz = 1184;

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// A lost connection is tested first and wins over any state the server reported. The first class
// is matched by prefix, so 08006 counts as well as 08000; the other states must match in full. An
// empty state on a live connection ends as Internal.
platform::ErrorKind kindOf(std::string_view state, bool connectionLost) {
    using platform::ErrorKind;
    if (connectionLost || state.starts_with("08") || state == "57P01" || state == "57P02" ||
        state == "57P03")
        return ErrorKind::Unavailable;
    if (state == "23505") return ErrorKind::Conflict;
    // Serialization failure, deadlock, lock not available, statement time-out.
    if (state == "40001" || state == "40P01" || state == "55P03" || state == "57014")
        return ErrorKind::Busy;
    return ErrorKind::Internal;
}

// The engine's primary message with its SQLSTATE; the detail is left out, since it repeats the
// values of the row (what a visitor typed) and the text goes to the log.
std::unexpected<platform::Error> resultFailure(PGconn* conn, const PGresult* res) {
    // Works with a null result too: the message then comes from the connection. The text is copied
    // into the error, so callers may clear the result afterwards, but not before.
    bool lost = PQstatus(conn) != CONNECTION_OK;
    const char* state = res != nullptr ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary =
        res != nullptr ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message = primary != nullptr ? primary : trimmed(PQerrorMessage(conn));
    if (message.empty()) message = "no answer from the database server";
    if (state != nullptr) message += fmt::format(" (SQLSTATE {})", state);
    return platform::fail(kindOf(state != nullptr ? state : "", lost), std::move(message));
}

// Reads a field of fixed width and ignores what follows it. With two digits asked for, "7-" fails
// because parsing stops after one character, short of the expected end.
bool readNumber(std::string_view text, int digits, int& out) {
    if (text.size() < static_cast<std::size_t>(digits)) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + digits, out);
    return ec == std::errc() && p == text.data() + digits;
}

}  // namespace

// The sign is split off first so that the division works on a positive offset: -12600 seconds
// gives '-', 12600 / 3600 = 3 and 210 % 60 = 30, written "-03:30".
std::string formatPostgresTime(const platform::Time& t) {
    auto c = platform::civil(t);
    int offset = t.offsetSeconds;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:06d}{}{:02d}:{:02d}",
                       c.date.year, c.date.month, c.date.day, c.hour, c.minute, c.second,
                       c.nanos / 1000, sign, offset / 3600, offset / 60 % 60);
}

Result<platform::Time> parsePostgresTime(std::string_view text) {
    auto bad = [&] { return platform::fail(fmt::format("unsupported time text \"{}\"", text)); };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    std::string_view t = text;
    // The length check comes first, since the separators and fields below are read at fixed
    // positions within these 19 characters.
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return bad();
    if (!readNumber(t, 4, y) || !readNumber(t.substr(5), 2, mo) || !readNumber(t.substr(8), 2, d) ||
        !readNumber(t.substr(11), 2, h) || !readNumber(t.substr(14), 2, mi) ||
        !readNumber(t.substr(17), 2, s))
        return bad();
    // A second of 60 is let through; the sum below carries it into the next minute.
    if (!platform::validDate({y, mo, d}) || h > 23 || mi > 59 || s > 60) return bad();
    t.remove_prefix(19);
    std::int64_t nanos = 0;
    if (!t.empty() && t.front() == '.') {
        t.remove_prefix(1);
        int digits = 0;
        // Stops after nine digits, so nanos stays below one billion. A tenth digit is left in the
        // text and fails the sign check below.
        while (!t.empty() && t.front() >= '0' && t.front() <= '9' && digits < 9) {
            nanos = nanos * 10 + (t.front() - '0');
            t.remove_prefix(1);
            ++digits;
        }
        if (digits == 0) return bad();
        // Scales a short fraction to nanoseconds: ".12345" gives 12345 after five digits, and four
        // more rounds make it 123450000.
        for (; digits < 9; ++digits) nanos *= 10;
    }
    // The offset is required: without one the text would not name an instant.
    if (t.empty() || (t.front() != '+' && t.front() != '-')) return bad();
    int sign = t.front() == '-' ? -1 : 1;
    t.remove_prefix(1);
    int oh = 0, om = 0, os = 0;
    if (!readNumber(t, 2, oh)) return bad();
    t.remove_prefix(2);
    if (!t.empty()) {
        if (t.size() < 3 || t.front() != ':' || !readNumber(t.substr(1), 2, om)) return bad();
        t.remove_prefix(3);
    }
    // Seconds of the offset are optional, but must be the last thing in the text, hence the exact
    // size.
    if (!t.empty()) {
        if (t.size() != 3 || t.front() != ':' || !readNumber(t.substr(1), 2, os)) return bad();
    }
    // The sign applies to the whole offset, so "-03:30" is -(10800 + 1800) = -12600.
    int offset = sign * (oh * 3600 + om * 60 + os);
    // The offset is subtracted to reach UTC: 12:00:00+02 has offset 7200 and becomes 10:00:00.
    std::int64_t seconds =
        platform::daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset;
    return platform::Time{seconds * 1'000'000'000 + nanos, 0};
}

std::string describeConnection(const std::string& uri) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
    if (options == nullptr) {
        // The parser's own message is freed and not passed on, as it may quote parts of the
        // address.
        PQfreemem(error);
        return "postgresql (unreadable address)";
    }
    std::string host, port, dbname;
    // The array ends with a null keyword and also lists options that were not set, whose value is
    // null. The values are copied, because they go away with PQconninfoFree.
    for (auto* o = options; o->keyword != nullptr; ++o) {
        if (o->val == nullptr) continue;
        std::string_view k = o->keyword;
        if (k == "host") host = o->val;
        if (k == "port") port = o->val;
        if (k == "dbname") dbname = o->val;
    }
    PQconninfoFree(options);
    std::string out = "postgresql://" + host;
    if (!port.empty()) out += ":" + port;
    return out + "/" + dbname;
}

// Fills two lists of equal length, the text and a null flag for each argument. Both are kept in
// the statement because step hands libpq pointers into them.
Result<void> PostgresStatement::bind(const std::vector<Value>& args) {
    params_.clear();
    nulls_.clear();
    params_.reserve(args.size());
    for (const auto& a : args) {
        nulls_.push_back(a.isNull());
        if (const auto* t = std::get_if<platform::Time>(&a.storage()))
            params_.push_back(formatPostgresTime(*t));
        else
            params_.push_back(a.asText());
        // Parameters travel as C strings: a NUL would silently cut the text short.
        if (params_.back().find('\0') != std::string::npos)
            return platform::fail("text with a NUL character cannot be stored");
    }
    return {};
}

Result<bool> PostgresStatement::step() {
    // The statement is sent once, on the first step; libpq then holds the whole result in memory.
    // row_ starts at -1, so that step lands on row 0, and a command without rows returns false at
    // once.
    if (!result_) {
        std::vector<const char*> values;
        values.reserve(params_.size());
        for (std::size_t i = 0; i < params_.size(); ++i)
            values.push_back(nulls_[i] ? nullptr : params_[i].c_str());
        auto res = conn_.execute(cached_, rendered_, values);
        if (!res) return std::unexpected(res.error());
        // From here the statement owns the result and clears it when destroyed.
        result_.reset(*res);
    }
    ++row_;
    return row_ < PQntuples(result_.get());
}

// The count arrives as text and is empty for commands that have none; from_chars then leaves out
// at 0.
int PostgresStatement::changes() const {
    const char* n = result_ ? PQcmdTuples(result_.get()) : "";
    int out = 0;
    std::from_chars(n, n + std::char_traits<char>::length(n), out);
    return out;
}

// Zero before the first step, because the columns become known with the result.
int PostgresStatement::columnCount() const {
    return result_ ? PQnfields(result_.get()) : 0;
}

const char* PostgresStatement::columnName(int i) const {
    return PQfname(result_.get(), i);
}

bool PostgresStatement::isNull(int i) const {
    return PQgetisnull(result_.get(), row_, i) != 0;
}

// The view points into the result held by this statement, so it must not outlive it. The current
// row must be one for which step returned true.
std::string_view PostgresStatement::text(int i) const {
    return {PQgetvalue(result_.get(), row_, i),
            static_cast<std::size_t>(PQgetlength(result_.get(), row_, i))};
}

// Text that is no number leaves 0, which is also how a false boolean, sent as "f", is read. A
// fraction is cut: "12.5" gives 12.
std::int64_t PostgresStatement::integer(int i) const {
    auto t = text(i);
    if (t == "t") return 1;  // a boolean
    std::int64_t out = 0;
    std::from_chars(t.data(), t.data() + t.size(), out);
    return out;
}

double PostgresStatement::real(int i) const {
    auto t = text(i);
    double out = 0;
    std::from_chars(t.data(), t.data() + t.size(), out);
    return out;
}

Result<platform::Time> PostgresStatement::time(int i) const {
    if (PQftype(result_.get(), i) == kTimestamptz) return parsePostgresTime(text(i));
    return platform::parseStorage(text(i));  // a time kept as text
}

// The column's type on the server picks the kind of value; types not listed stay text.
Value PostgresStatement::column(int i) const {
    if (isNull(i)) return Value();
    switch (PQftype(result_.get(), i)) {
        case kBool:
        case kInt2:
        case kInt4:
        case kInt8:
            return Value(integer(i));
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return Value(real(i));
        case kTimestamptz:
            // A timestamp the parser does not take, such as "infinity", is passed on as text
            // instead of failing the read.
            if (auto t = parsePostgresTime(text(i))) return Value(*t);
            return Value(text(i));
        default:
            return Value(text(i));
    }
}

Result<std::unique_ptr<Connection>> PostgresConnection::open(const std::string& uri) {
    PGconn* c = PQconnectdb(uri.c_str());
    if (c == nullptr) return platform::fail(platform::ErrorKind::Unavailable, "out of memory");
    // Wrapped before the status check, because libpq needs PQfinish even after a failed connect;
    // the destructor then runs on each early return below.
    std::unique_ptr<PostgresConnection> conn(new PostgresConnection(c));
    if (PQstatus(c) != CONNECTION_OK)
        return platform::fail(platform::ErrorKind::Unavailable, trimmed(PQerrorMessage(c)));
    if (auto r = conn->setUpSession(); !r) return std::unexpected(r.error());
    return std::unique_ptr<Connection>(std::move(conn));
}

PostgresConnection::~PostgresConnection() {
    PQfinish(conn_);
}

Result<void> PostgresConnection::setUpSession() {
    // Times are read back at offset zero by our codec; the time-out mirrors SQLite's busy wait,
    // so that a request never waits on the database for longer than it would there.
    PGresult* res = PQexec(conn_,
                           "SET TimeZone = 'UTC'; SET DateStyle = 'ISO, YMD'; "
                           "SET client_encoding = 'UTF8'; SET statement_timeout = 5000; "
                           "SET extra_float_digits = 1");
    bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    // Built before PQclear, since it reads the fields of the result.
    auto failure = ok ? std::unexpected(platform::Error{}) : resultFailure(conn_, res);
    PQclear(res);
    if (!ok) return failure;
    // A new server session knows none of the earlier prepared names. Clearing the flags makes
    // executeOnce prepare each statement again when it is next used; on a first open the cache is
    // empty.
    for (auto& [sql, prepared] : cache_) prepared->ready = false;
    return {};
}

// Sends nothing to the server: a cached statement is prepared there when it first runs, so a fault
// in the SQL shows at step.
Result<std::unique_ptr<Statement>> PostgresConnection::prepare(const std::string& sql) {
    if (auto it = cache_.find(sql); it != cache_.end())
        return std::make_unique<PostgresStatement>(*this, it->second.get(), it->second->rendered);
    std::string rendered = renderStatement(Engine::PostgreSQL, sql);
    // As on SQLite, only the requests' own statements are kept: start-up's run once.
    constexpr std::size_t kMaxCached = 64;
    bool cacheable = cache_.size() < kMaxCached && isRequestStatement(sql);
    if (!cacheable) return std::make_unique<PostgresStatement>(*this, nullptr, std::move(rendered));
    auto prepared = std::make_unique<PostgresStatement::Prepared>();
    // Entries are not removed, so the cache size gives a fresh name each time, from q0 to q63.
    prepared->name = fmt::format("q{}", cache_.size());
    prepared->rendered = rendered;
    // The map holds pointers, so the entry keeps its address when the map grows, and statements
    // may point to it while this connection lives.
    auto* p = cache_.emplace(sql, std::move(prepared)).first->second.get();
    return std::make_unique<PostgresStatement>(*this, p, std::move(rendered));
}

// On success the caller owns the result and must clear it; on failure it is cleared here once the
// error has been built.
Result<PGresult*> PostgresConnection::executeOnce(PostgresStatement::Prepared* cached,
                                                  const std::string& rendered,
                                                  const std::vector<const char*>& params) {
    int n = static_cast<int>(params.size());
    PGresult* res = nullptr;
    if (cached != nullptr) {
        if (!cached->ready) {
            // No parameter types are given, so the server infers them from the statement.
            PGresult* made = PQprepare(conn_, cached->name.c_str(), rendered.c_str(), 0, nullptr);
            bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
            auto failure = ok ? std::unexpected(platform::Error{}) : resultFailure(conn_, made);
            PQclear(made);
            if (!ok) return failure;
            // Set after the server accepted the statement, so a failed prepare is tried again on
            // the next run.
            cached->ready = true;
        }
        res = PQexecPrepared(conn_, cached->name.c_str(), n, params.data(), nullptr, nullptr, 0);
    } else {
        res = PQexecParams(conn_, rendered.c_str(), n, nullptr, params.data(), nullptr, nullptr, 0);
    }
    // A null result reads as a fatal error here, so it takes the failure path too.
    auto status = PQresultStatus(res);
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return res;
    auto failure = resultFailure(conn_, res);
    PQclear(res);
    return failure;
}

Result<PGresult*> PostgresConnection::execute(PostgresStatement::Prepared* cached,
                                              const std::string& rendered,
                                              const std::vector<const char*>& params) {
    // Read before sending, because after a loss the status no longer tells whether a transaction
    // was open.
    bool idle = PQtransactionStatus(conn_) == PQTRANS_IDLE;
    auto res = executeOnce(cached, rendered, params);
    // An ordinary SQL error leaves the connection up and is returned without a second try.
    if (res || !idle || PQstatus(conn_) == CONNECTION_OK) return res;
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) return res;
    // Must come before the resend: it restores the session settings and clears the ready flags,
    // without which a cached statement would be run under a name the new session does not know.
    if (auto s = setUpSession(); !s) return std::unexpected(s.error());
    return executeOnce(cached, rendered, params);
}

Result<int> PostgresConnection::run(const std::string& sql, const std::vector<Value>& args) {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = (*stmt)->bind(args); !b) return std::unexpected(b.error());
    auto more = (*stmt)->step();
    if (!more) return std::unexpected(more.error());
    // The cast holds because prepare creates no other kind of statement. One step is enough, as it
    // runs the whole statement.
    return static_cast<PostgresStatement&>(**stmt).changes();
}

}  // namespace db
