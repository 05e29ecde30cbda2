/*
 * Stores and reads users, portfolios and activities, and hides the engine behind one set of calls.
 * The public methods forward to Impl, which takes a connection from the pool, wraps it in an
 * Executor and runs statement texts that a TableMap per record type prepared when the database was
 * opened. Selects add the condition for live rows, and removals of single records set deleted_at
 * instead of deleting. Inserts and saves of records pass through a write queue, so that they take
 * turns within the process. A database is opened first, then migrated, and serves requests after
 * that.
 */
#include "internal/db/database.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "internal/db/diagnostics.h"
#include "internal/db/dialect.h"
#include "internal/db/executor.h"
#include "internal/db/history_page.h"
#include "internal/db/migrate.h"
#include "internal/db/pool.h"
#include "internal/db/postgres.h"
#include "internal/db/records.h"
#include "internal/db/sqlite.h"
#include "internal/db/write_queue.h"
#include "internal/model/split_book.h"

namespace db {

namespace {

// Backticks are the storage layer's own quoting, which each engine renders for itself. The
// identifier is not escaped, so it has to be a name from the schema or from this code, never
// input.
std::string quoted(std::string_view identifier) {
    return fmt::format("`{}`", identifier);
}

// All three numbers must be present: "3.45.1" gives 3, 45 and 1, while "3.45" is refused because
// sscanf fills just two.
bool parseVersion(const std::string& text, int& major, int& minor, int& patch) {
    return std::sscanf(text.c_str(), "%d.%d.%d", &major, &minor, &patch) == 3;
}

// How many rows a select asks for.
enum class Take {
    First,  // the live row with the lowest id; none is the failure "record not found"
    All,    // every live row, in id order
};

// Where an inserted row's id comes from.
enum class InsertId {
    Assigned,    // the engine assigns a new one, stored back into the record
    KeptIfFree,  // the record's own; nothing is written when a row already holds it
};

// The zero value of its kind, which an insert replaces by the column's declared default.
bool isZeroValue(const Value& v) {
    const auto& s = v.storage();
    return v.isNull() || (std::holds_alternative<double>(s) && std::get<double>(s) == 0) ||
           (std::holds_alternative<std::int64_t>(s) && std::get<std::int64_t>(s) == 0) ||
           (std::holds_alternative<std::string>(s) && std::get<std::string>(s).empty());
}

// The declared default of a column as the value an insert writes, if it declares one.
std::optional<Value> declaredDefault(const Column& c) {
    if (!c.defaultValue) return std::nullopt;
    if (c.type == ColumnType::Real) return Value(std::stod(*c.defaultValue));
    if (c.type == ColumnType::Integer) return Value(std::stoll(*c.defaultValue));
    return Value(*c.defaultValue);
}

// Everything about one record's table that does not change while the program runs, worked out
// once when the database is opened: which described columns the record maps, their defaults and
// the statement texts.
template <class T>
struct TableMap {
    // Joins a column of the table description to the record field that holds it; described columns
    // without a field get no entry.
    struct Mapped {
        std::string column;
        int field;  // index into fields<T>()
    };
    // One argument of an INSERT or UPDATE. The position in writable is also the position of the
    // column's placeholder, so statement texts and argument lists must both follow this order.
    struct Writable {
        int field;
        std::optional<Value> declaredDefault;
    };

    std::string name;
    std::vector<Mapped> mapped;      // described columns the record maps, in table order
    std::vector<Writable> writable;  // the same without `id`
    std::string selectHead, selectTail;
    std::string insertSql, insertWithIdSql, updateSql, removeSql;
    std::optional<std::string> sequenceCatchUp;  // after an insert with an id of its own

    TableMap(const TableDesc& t, Engine engine)
        : name(t.name), sequenceCatchUp(sequenceCatchUpSql(engine, t)) {
        std::string cols, marks, sets;
        // cols and marks start with a comma while sets does not. For the columns name and user_id
        // they become ",`name`,`user_id`" and ",?,?", and sets becomes "`name`=?,`user_id`=?".
        for (const auto& c : t.columns) {
            int f = fieldIndex<T>(c.name);
            if (f < 0) continue;
            mapped.push_back({c.name, f});
            if (c.name == "id") continue;
            writable.push_back({f, declaredDefault(c)});
            cols += fmt::format(",{}", quoted(c.name));
            marks += ",?";
            sets += fmt::format("{}{}=?", sets.empty() ? "" : ",", quoted(c.name));
        }
        std::string table = quoted(name);
        // The caller's condition goes between head and tail, inside parentheses, so that an OR in
        // it cannot reach around the live condition that follows. The condition must not be empty.
        selectHead = fmt::format("SELECT * FROM {} WHERE (", table);
        selectTail = fmt::format(") AND {} ORDER BY {}.`id`", liveCondition(engine, name), table);
        // substr(1) drops the leading comma, which the statement with an id needs to separate `id`
        // from the rest. A table must map at least one column besides id, because substr(1) throws
        // on an empty text.
        insertSql = fmt::format("INSERT INTO {} ({}) VALUES ({}) RETURNING `id`", table,
                                cols.substr(1), marks.substr(1));
        insertWithIdSql = fmt::format(
            "INSERT INTO {} (`id`{}) VALUES (?{}) ON CONFLICT DO NOTHING RETURNING `id`", table,
            cols, marks);
        // The placeholders are the writable columns in order and then the id; save builds its
        // arguments the same way.
        updateSql = fmt::format("UPDATE {} SET {} WHERE {} AND `id` = ?", table, sets,
                                liveCondition(engine, name));
        // A soft delete: the first argument is the moment, the second the id. A row deleted
        // earlier is no longer live, so it matches nothing and keeps its first time stamp.
        removeSql = fmt::format("UPDATE {} SET `deleted_at`=? WHERE {}.`id` = ? AND {}", table,
                                table, liveCondition(engine, name));
    }

    // A row whose columns, from `first` on, are this table's mapped columns in table order.
    Result<void> readInOrder(T& record, const Statement& s, int first) const {
        const auto& fs = fields<T>();
        for (const auto& m : mapped)
            if (auto r = readField(fs[static_cast<std::size_t>(m.field)], record, s, first++); !r)
                return r;
        return {};
    }

    // Which field each result column of a statement over this table fills (-1: none), matched
    // by name; the columns of a statement do not change while the program runs (migration,
    // which could add some, is over before the first request).
    std::vector<int> columnMap(const Statement& s) const {
        std::vector<int> out(static_cast<std::size_t>(s.columnCount()), -1);
        for (std::size_t i = 0; i < out.size(); ++i) {
            std::string_view col = s.columnName(static_cast<int>(i));
            for (const auto& m : mapped)
                if (m.column == col) out[i] = m.field;
        }
        return out;
    }
};

// Reads one row into a record through a column map.
template <class T>
Result<void> readRecord(T& record, Statement& s, const std::vector<int>& columns) {
    const auto& fs = fields<T>();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] >= 0)
            if (auto r = readField(fs[static_cast<std::size_t>(columns[i])], record, s,
                                   static_cast<int>(i));
                !r)
                return r;
    return {};
}

// A text remembered beside the records, one per key (a user's import mapping of a header line, a
// portfolio's benchmark): the row written last is the one read, and writing replaces it.
struct Remembered {
    std::string_view table;
    std::string_view column;
    std::vector<std::pair<std::string_view, Value>> key;

    // keyCondition and keyValues walk the same list, so the placeholders and their values agree in
    // number and order.
    std::string keyCondition() const {
        std::string out;
        for (const auto& [name, value] : key)
            out += fmt::format("{}{} = ?", out.empty() ? "" : " AND ", quoted(name));
        return out;
    }
    std::vector<Value> keyValues() const {
        std::vector<Value> out;
        for (const auto& [name, value] : key) out.push_back(value);
        return out;
    }
};

// The remembered text; empty when none is stored.
Result<std::string> recall(Executor& ex, const Remembered& r) {
    std::string text;
    auto read = ex.query(fmt::format("SELECT {} FROM {} WHERE {} ORDER BY `updated_at` DESC, "
                                     "`id` DESC LIMIT 1",
                                     quoted(r.column), quoted(r.table), r.keyCondition()),
                         r.keyValues(), [&](Statement& st) -> Result<void> {
                             text = st.column(0).asText();
                             return {};
                         });
    if (!read) return std::unexpected(read.error());
    return text;
}

// Writes the text over the stored one of its key, or beside none, in one transaction.
Result<void> remember(Executor& ex, const Remembered& r, const std::string& text,
                      platform::Time now) {
    // The transaction ties the update to the insert that follows when nothing was updated, so
    // either the whole step counts or none of it.
    return ex.transaction([&]() -> Result<void> {
        // The order follows the UPDATE below: text, time, then the values of the key condition.
        std::vector<Value> args{Value(text), Value(now)};
        for (Value& v : r.keyValues()) args.push_back(std::move(v));
        auto updated = ex.run(fmt::format("UPDATE {} SET {} = ?, `updated_at` = ? WHERE {}",
                                          quoted(r.table), quoted(r.column), r.keyCondition()),
                              args);
        if (!updated) return std::unexpected(updated.error());
        // An update that changed a row has replaced the text, and when a key has several rows it
        // changes them all. Zero means the key is new and has to be inserted.
        if (*updated > 0) return {};
        std::string columns, marks;
        std::vector<Value> values;
        for (const auto& [name, value] : r.key) {
            columns += quoted(name) + ",";
            marks += "?,";
            values.push_back(value);
        }
        // The last three values are the text, created_at and updated_at. For an import mapping the
        // statement thus names user_id, header_line, mapping, created_at and updated_at, with five
        // placeholders for five values.
        values.insert(values.end(), {Value(text), Value(now), Value(now)});
        auto inserted =
            ex.run(fmt::format("INSERT INTO {} ({}{},`created_at`,`updated_at`) VALUES ({}?,?,?)",
                               quoted(r.table), columns, quoted(r.column), marks),
                   values);
        if (!inserted) return std::unexpected(inserted.error());
        return {};
    });
}

Remembered importMappingOf(std::uint64_t userId, const std::string& headerLine) {
    return {"import_mappings",
            "mapping",
            {{"user_id", Value(userId)}, {"header_line", Value(headerLine)}}};
}

Remembered benchmarkOfPortfolio(std::uint64_t portfolioId) {
    return {"portfolio_benchmarks", "symbol", {{"portfolio_id", Value(portfolioId)}}};
}

}  // namespace

// Writes of more rows than this queue behind one another before they take their turn.
constexpr std::size_t kBulkRows = 100;

// What Database hides from its header: the connections, the write queues and the prepared texts.
// The texts do not change after construction, so requests share them without a lock.
struct Database::Impl {
    // Declared before the table maps because members are initialised in this order: the maps read
    // this member, as the constructor's parameter has been moved from by then.
    Schema schema;
    const platform::Clock* clock;
    Engine engine;
    Pool pool;
    WriteQueue writes;
    WriteQueue bulkWrites;
    TableMap<model::User> users;
    TableMap<model::Portfolio> portfolios;
    TableMap<model::Activity> activities;
    // The portfolio with its owner: the portfolio's mapped columns, then the owner's, in that
    // order, so that a row is read by position.
    std::string ownerHead, ownerTail;
    // The signed-in dashboard's one read: the user, then each live portfolio with its live
    // activity count (column 0 the user's id, then the portfolio's mapped columns, then the
    // count; a user without portfolios gives one row whose portfolio columns are NULL). The
    // dashboard once looked up the user, its portfolios and their counts in three statements;
    // the two saved cost as much as counting 50 activities.
    std::string countedSql;

    Impl(Engine e, Pool::Open open, std::optional<std::size_t> poolLimit, Schema s,
         const platform::Clock& c)
        : schema(std::move(s)),
          clock(&c),
          engine(e),
          pool(std::move(open), c, 128, poolLimit),
          users(schema.users, e),
          portfolios(schema.portfolios, e),
          activities(schema.activities, e) {
        std::string columns;
        // The SELECT list is built from the same mapped lists, in the same order, that readInOrder
        // walks later. Changing one without the other would put values into the wrong fields.
        for (const auto& m : portfolios.mapped)
            columns += fmt::format("{}`portfolios`.`{}`", columns.empty() ? "" : ",", m.column);
        for (const auto& m : users.mapped)
            columns += fmt::format(",`User`.`{0}` AS `User__{0}`", m.column);
        // The owner is joined from the left and its live condition stands in the ON part, so a
        // portfolio whose owner is missing or deleted is still found, with NULL in the owner's
        // columns.
        ownerHead = fmt::format(
            "SELECT {} FROM `portfolios` LEFT JOIN `users` `User` ON `portfolios`.`user_id` = "
            "`User`.`id` AND `User`.`deleted_at` IS NULL WHERE (",
            columns);
        ownerTail = fmt::format(") AND {} ORDER BY `portfolios`.`id` LIMIT 1",
                                liveCondition(engine, "portfolios"));
        std::string portfolioColumns;
        for (const auto& m : portfolios.mapped)
            portfolioColumns += fmt::format(",`portfolios`.`{}`", m.column);
        // The live condition of the portfolios belongs to the join. In the WHERE part it would
        // drop a user whose portfolios are all deleted, and such a user would look like an unknown
        // one.
        countedSql = fmt::format(
            "SELECT `User`.`id`{}, (SELECT COUNT(*) FROM `activities` WHERE "
            "`activities`.`portfolio_id` = `portfolios`.`id` AND {}) FROM `users` `User` LEFT "
            "JOIN `portfolios` ON `portfolios`.`user_id` = `User`.`id` AND {} WHERE "
            "`User`.`username` = ? AND `User`.`deleted_at` IS NULL ORDER BY `User`.`id`, "
            "`portfolios`.`id`",
            portfolioColumns, liveCondition(engine, "activities"),
            liveCondition(engine, "portfolios"));
    }

    // Runs f with an Executor on a pooled connection and returns f's result, which must be a
    // Result so that a failed acquire can be returned in its place. The Executor refers to this
    // local connection, so f must not keep it. A failed acquire is logged here because no Executor
    // exists yet.
    template <class F>
    auto withExecutor(const std::source_location& loc, F&& f)
        -> decltype(f(std::declval<Executor&>())) {
        auto conn = pool.acquire();
        if (!conn) {
            logLayerError(*clock, loc, conn.error().message);
            return std::unexpected(conn.error());
        }
        Executor ex(**conn, *clock, loc);
        return f(ex);
    }

    // A write transaction in this process's turn.
    template <class F>
    auto writeTransaction(const std::source_location& loc, F&& work)
        -> decltype(work(std::declval<Executor&>())) {
        // The turn is taken before the connection, so a waiting writer does not occupy one. It
        // lasts until the function returns, which is after the transaction has ended, and so the
        // next writer starts on a finished state.
        auto turn = writes.wait();
        return withExecutor(loc,
                            [&](Executor& ex) { return ex.transaction([&] { return work(ex); }); });
    }

    // Picks the table map at compile time. A further record type needs its own branch, because the
    // last one returns the map of the activities, which does not convert to another type's.
    template <class T>
    const TableMap<T>& map() const {
        if constexpr (std::is_same_v<T, model::User>)
            return users;
        else if constexpr (std::is_same_v<T, model::Portfolio>)
            return portfolios;
        else
            return activities;
    }

    template <class T>
    Result<std::vector<T>> select(const Where& where, Take take) {
        const auto& m = map<T>();
        std::string sql = m.selectHead + where.sql + m.selectTail;
        // The tail already orders by id, so the limit leaves the row with the lowest one.
        if (take == Take::First) sql += " LIMIT 1";
        std::vector<T> out;
        auto read = withExecutor(where.loc, [&](Executor& ex) {
            return ex.query(
                sql, where.args,
                [&](Statement& s) -> Result<void> {
                    // The map is kept with the statement, so a cached statement matches its column
                    // names just once. A new statement has an empty map, whose size differs from
                    // the column count and causes it to be built.
                    auto& columns = s.columnMap();
                    if (columns.size() != static_cast<std::size_t>(s.columnCount()))
                        columns = m.columnMap(s);
                    return readRecord(out.emplace_back(), s, columns);
                },
                take == Take::First ? NoRow::NotFound : NoRow::Fine);
        });
        if (!read) return std::unexpected(read.error());
        return out;
    }

    // Without a row select has already failed through NoRow::NotFound, so front() has a row to
    // return here.
    template <class T>
    Result<T> first(const Where& where) {
        auto rows = select<T>(where, Take::First);
        if (!rows) return std::unexpected(rows.error());
        return std::move(rows->front());
    }

    // One insert on an executor, inside the caller's transaction.
    template <class T>
    Result<void> insertRow(Executor& ex, T& record, InsertId id) {
        platform::Time now = clock->now();
        // Times set by the caller are kept; just the zero ones become now.
        if (record.CreatedAt.isZero()) record.CreatedAt = now;
        if (record.UpdatedAt.isZero()) record.UpdatedAt = now;
        const auto& m = map<T>();
        const auto& fs = fields<T>();
        std::vector<Value> args;
        args.reserve(m.writable.size() + 1);
        // insertWithIdSql has the id as its first placeholder, ahead of the writable columns.
        if (id == InsertId::KeptIfFree) args.emplace_back(record.ID);
        for (const auto& w : m.writable) {
            const auto& f = fs[static_cast<std::size_t>(w.field)];
            Value v = f.get(record);
            // The default is also set in the record, so that it matches the stored row. With a
            // declared default of 1, a field holding 0 is stored as 1 and reads 1 afterwards; a
            // zero cannot be inserted into such a column, though save can write it.
            if (w.declaredDefault && isZeroValue(v)) {
                v = *w.declaredDefault;
                if (auto r = f.set(record, v); !r) return r;
            }
            args.push_back(std::move(v));
        }
        // With a taken id the statement returns no row, so the callback does not run and the
        // record keeps its id.
        auto ran = ex.query(id == InsertId::Assigned ? m.insertSql : m.insertWithIdSql, args,
                            [&](const Statement& s) -> Result<void> {
                                record.ID = static_cast<std::uint64_t>(s.integer(0));
                                return {};
                            });
        if (!ran) return std::unexpected(ran.error());
        // Needed when a row really went in with an id of its own, since the engine's sequence did
        // not take part and could assign that id again later.
        if (id == InsertId::KeptIfFree && *ran > 0 && m.sequenceCatchUp)
            if (auto r = ex.run(*m.sequenceCatchUp, {record.ID}); !r)
                return std::unexpected(r.error());
        return {};
    }

    template <class T>
    Result<void> insert(T& record, const std::source_location& loc, InsertId id) {
        return writeTransaction(loc, [&](Executor& ex) { return insertRow(ex, record, id); });
    }

    // The user's activities created since the day's start, deleted ones included. PostgreSQL
    // stores moments and compares them directly. SQLite stores text with its own offset, so it
    // compares the moments through julianday(); the comparison of the text with the day before
    // (which no offset moves by more than a day) first passes over the older rows without
    // reading their times.
    Result<std::uint64_t> rowsSince(Executor& ex, const DailyRows& daily) {
        static constexpr std::string_view kOwnRows =
            "SELECT COUNT(*) FROM `activities` WHERE `portfolio_id` IN (SELECT `id` FROM "
            "`portfolios` WHERE `user_id` = ?) AND `created_at` >= ?";
        std::uint64_t count = 0;
        // An example: a day starting 2024-05-10 00:00 at +02:00 is 2024-05-09 22:00 in UTC. A day
        // less, at offset 0, is 2024-05-08 22:00, so the text comparison lets rows from 2024-05-08
        // on through to julianday(), which then compares exactly.
        const platform::Time dayBefore{daily.since.unixNanos - 86'400'000'000'000, 0};
        const bool moments = engine == Engine::PostgreSQL;
        const std::string sql =
            moments ? std::string(kOwnRows)
                    : std::string(kOwnRows) + " AND julianday(`created_at`) >= julianday(?)";
        // The second placeholder of kOwnRows takes the moment itself on PostgreSQL. On SQLite it
        // takes the earlier date as text, and the moment fills the third one inside julianday().
        std::vector<Value> args{daily.userId};
        if (moments) {
            args.emplace_back(daily.since);
        } else {
            args.emplace_back(platform::dateText(dayBefore));
            args.emplace_back(daily.since);
        }
        auto ran = ex.query(sql, args, [&](const Statement& s) -> Result<void> {
            count = static_cast<std::uint64_t>(s.integer(0));
            return {};
        });
        if (!ran) return std::unexpected(ran.error());
        return count;
    }

    Result<DailyRowsOutcome> insertAll(std::vector<model::Activity>& records,
                                       const std::optional<DailyRows>& daily,
                                       const std::source_location& loc) {
        // No rows count as stored without touching the database, so storedBefore stays at its
        // initial value and the limit is not looked at.
        if (records.empty()) return DailyRowsOutcome{.stored = true};
        std::optional<WriteQueue::Turn> bulk;
        // From 101 rows on, a write first waits here and joins the ordinary queue afterwards, so
        // one bulk write at a time stands among the small ones. The turn is held until the
        // function returns, after the transaction.
        if (records.size() > kBulkRows) bulk.emplace(bulkWrites.wait());
        // The records receive ids and defaults only once the whole transaction has committed.
        std::vector<model::Activity> staged = records;
        DailyRowsOutcome outcome;
        auto done = writeTransaction(loc, [&](Executor& ex) -> Result<void> {
            if (daily) {
                // Count and inserts share one transaction and one turn, so two such calls in this
                // process cannot both count the same free places.
                auto before = rowsSince(ex, *daily);
                if (!before) return std::unexpected(before.error());
                outcome.storedBefore = *before;
                // The limit itself may be reached: with a limit of 500 and 480 rows stored, 20
                // more are written, while 21 are refused as a whole. Refusal is a successful
                // result with stored left false, so the caller has to look at it.
                if (*before + staged.size() > daily->limit) return {};  // nothing written
            }
            for (auto& r : staged)
                if (auto inserted = insertRow(ex, r, InsertId::Assigned); !inserted)
                    return inserted;
            outcome.stored = true;
            return {};
        });
        if (!done) return std::unexpected(done.error());
        if (outcome.stored) records = std::move(staged);
        return outcome;
    }

    template <class T>
    Result<void> save(T& record, const std::source_location& loc) {
        record.UpdatedAt = clock->now();
        const auto& m = map<T>();
        const auto& fs = fields<T>();
        std::vector<Value> args;
        args.reserve(m.writable.size() + 1);
        for (const auto& w : m.writable)
            args.push_back(fs[static_cast<std::size_t>(w.field)].get(record));
        args.emplace_back(record.ID);
        auto changed = writeTransaction(
            loc, [&](Executor& ex) -> Result<int> { return ex.run(m.updateSql, args); });
        if (!changed) return std::unexpected(changed.error());
        if (*changed > 0) return {};
        // No live row had that id: insert it, doing nothing when the id is taken (for example
        // by a row that was soft-deleted meanwhile).
        return insert(record, loc, InsertId::KeptIfFree);
    }

    template <class T>
    Result<void> remove(const T& record, const std::source_location& loc) {
        std::vector<Value> args{Value(clock->now()), Value(record.ID)};
        auto r =
            writeTransaction(loc, [&](Executor& ex) { return ex.run(map<T>().removeSql, args); });
        if (!r) return std::unexpected(r.error());
        return {};
    }

    Result<model::Portfolio> firstWithOwner(const Where& where) {
        std::string sql = ownerHead + where.sql + ownerTail;
        model::Portfolio p;
        auto read = withExecutor(where.loc, [&](Executor& ex) {
            return ex.query(
                sql, where.args,
                [&](const Statement& s) -> Result<void> {
                    // The owner starts right after the portfolio: with five mapped portfolio
                    // columns these are 0 to 4, and the owner is read from 5 on.
                    if (auto r = portfolios.readInOrder(p, s, 0); !r) return r;
                    return users.readInOrder(p.User, s, static_cast<int>(portfolios.mapped.size()));
                },
                NoRow::NotFound);
        });
        if (!read) return std::unexpected(read.error());
        return p;
    }

    // An unknown or deleted user fails with "record not found", while a user without live
    // portfolios gives an empty list. The outer join makes the difference, since it still returns
    // one row for such a user.
    Result<std::vector<CountedPortfolio>> userPortfoliosCounted(const std::string& username,
                                                                const std::source_location& loc) {
        std::vector<CountedPortfolio> out;
        // Column 0 is the user's id, so five mapped portfolio columns take 1 to 5 and the count is
        // column 6.
        const int countColumn = 1 + static_cast<int>(portfolios.mapped.size());
        auto read = withExecutor(loc, [&](Executor& ex) {
            return ex.query(
                countedSql, {username},
                [&](const Statement& s) -> Result<void> {
                    // Column 1 is the first mapped column of the portfolio, and NULL there means
                    // the join found none. This relies on that column never being NULL in a stored
                    // portfolio.
                    if (s.isNull(1)) return {};
                    auto& c = out.emplace_back();
                    c.activities = static_cast<std::uint64_t>(s.integer(countColumn));
                    return portfolios.readInOrder(c.portfolio, s, 1);
                },
                NoRow::NotFound);
        });
        if (!read) return std::unexpected(read.error());
        return out;
    }

    // The live activities of these ids, in the order given.
    Result<std::vector<model::Activity>> rowsInOrder(const std::vector<std::uint64_t>& order,
                                                     const std::source_location& loc) {
        // The list must hold at least one id, because front() is read without a check;
        // activityPage returns before this call when its page is empty.
        std::string marks = "?";
        std::vector<Value> ids{Value(order.front())};
        for (std::size_t i = 1; i < order.size(); ++i) {
            marks += ",?";
            ids.emplace_back(order[i]);
        }
        auto rows = select<model::Activity>(
            Where("`activities`.`id` IN (" + marks + ")", std::move(ids), loc), Take::All);
        if (!rows) return std::unexpected(rows.error());
        // Read in ascending id order; shown in the order given.
        std::map<std::uint64_t, model::Activity*> byId;
        // The pointers lead into rows, which must not grow or shrink until the loop below has
        // moved the records out.
        for (auto& a : *rows) byId[a.ID] = &a;
        std::vector<model::Activity> out;
        out.reserve(rows->size());
        // An id whose row is gone by now, for example deleted since the ids were read, is left
        // out, so the result can be shorter than the list. Each id should occur once, as its
        // record is moved out when it is met.
        for (std::uint64_t id : order)
            if (auto it = byId.find(id); it != byId.end()) out.push_back(std::move(*it->second));
        return out;
    }
};

Database::Database() = default;
// Defined here, where Impl is a complete type, which destroying it requires.
Database::~Database() = default;

void Database::closeIdleConnections() {
    impl_->pool.closeUnusedSince(impl_->clock->now());
}

Result<std::unique_ptr<Database>> Database::open(const std::string& path, Schema schema,
                                                 const platform::Clock& clock,
                                                 std::source_location loc) {
    std::unique_ptr<Database> db(new Database());
    // The opener holds its own copy of the path, because the pool calls it whenever it needs
    // another connection, long after this function has returned.
    db->impl_ = std::make_unique<Impl>(
        Engine::SQLite, [path] { return SqliteConnection::open(path); }, std::nullopt,
        std::move(schema), clock);
    auto checked = db->impl_->withExecutor(loc, [&](Executor& ex) -> Result<void> {
        std::string version;
        // In lower case the text does not match isRequestStatement, which compares
        // case-sensitively, so it counts as a statement of the start that runs once.
        auto ran = ex.query("select sqlite_version()", {}, [&](const Statement& s) -> Result<void> {
            version = s.text(0);
            return {};
        });
        if (!ran) return std::unexpected(ran.error());
        int major = 0, minor = 0, patch = 0;
        // The tuples compare as numbers, part by part: 3.9.2 is older than 3.35.0 because 9 is
        // less than 35, though as text it would sort after it. The inserts rely on RETURNING,
        // which SQLite knows from 3.35.0 on.
        if (!parseVersion(version, major, minor, patch) ||
            std::tie(major, minor, patch) < std::make_tuple(3, 35, 0))
            return platform::fail(
                fmt::format("SQLite {} is too old: version 3.35.0 or newer is required", version));
        // Kept in the file, so both programs and every later connection use the log. Where the
        // file system cannot share the log's index the mode stays as it was: writes still take
        // turns, readers then wait for a commit within the busy time-out.
        (void)ex.query("PRAGMA journal_mode=WAL", {},
                       [](const Statement&) -> Result<void> { return {}; });
        return {};
    });
    if (!checked) {
        logLayerError(clock, loc,
                      "failed to initialize database, got error " + checked.error().message);
        return std::unexpected(checked.error());
    }
    return db;
}

Result<std::unique_ptr<Database>> Database::openPostgres(const std::string& uri,
                                                         std::size_t poolMax, Schema schema,
                                                         const platform::Clock& clock,
                                                         std::source_location loc) {
    std::unique_ptr<Database> db(new Database());
    // A poolMax of 0 is raised to 1, since a pool without connections could serve nothing. The
    // address is copied into the opener for connections made later.
    db->impl_ = std::make_unique<Impl>(
        Engine::PostgreSQL, [uri] { return PostgresConnection::open(uri); },
        std::max<std::size_t>(poolMax, 1), std::move(schema), clock);
    // The first connection is opened now, so that a wrong address fails the start.
    auto checked = db->impl_->withExecutor(loc, [](Executor&) -> Result<void> { return {}; });
    if (!checked) {
        logLayerError(clock, loc,
                      "failed to initialize database, got error " + checked.error().message);
        return std::unexpected(checked.error());
    }
    return db;
}

Engine Database::engine() const {
    return impl_->engine;
}

// PostgreSQL has its own migration over the whole schema. For SQLite each table is brought up to
// date in turn, parents before the tables that refer to them, and the first failure ends the run.
Result<void> Database::migrate(std::source_location loc) {
    if (impl_->engine == Engine::PostgreSQL)
        return impl_->withExecutor(
            loc, [&](Executor& ex) { return migratePostgres(ex, impl_->schema); });
    return impl_->withExecutor(loc, [&](Executor& ex) -> Result<void> {
        for (const TableDesc* t :
             {&impl_->schema.users, &impl_->schema.portfolios, &impl_->schema.activities})
            if (auto r = migrateTable(ex, *t); !r) return r;
        for (const TableDesc& t : rememberedTables())
            if (auto r = migrateTable(ex, t); !r) return r;
        return {};
    });
}

Result<model::User> Database::firstUser(const Where& w) {
    return impl_->first<model::User>(w);
}
Result<model::Portfolio> Database::firstPortfolio(const Where& w) {
    return impl_->first<model::Portfolio>(w);
}
Result<model::Activity> Database::firstActivity(const Where& w) {
    return impl_->first<model::Activity>(w);
}
Result<std::vector<model::Portfolio>> Database::allPortfolios(const Where& w) {
    return impl_->select<model::Portfolio>(w, Take::All);
}
Result<std::vector<model::Activity>> Database::allActivities(const Where& w) {
    return impl_->select<model::Activity>(w, Take::All);
}

Result<std::vector<CountedPortfolio>> Database::userPortfoliosCounted(const std::string& username,
                                                                      std::source_location loc) {
    return impl_->userPortfoliosCounted(username, loc);
}

// Reads one page of a portfolio's history in two steps: the first connection supplies the choices,
// the count and the ids of the page in display order, then rowsInOrder loads those rows. Rows may
// change between the steps, so the page can hold fewer rows than ids.
Result<model::ActivityPage> Database::activityPage(std::uint64_t portfolioId,
                                                   const std::string& stock,
                                                   const std::string& type, std::uint64_t page,
                                                   std::uint64_t pageSize,
                                                   std::source_location loc) {
    const HistoryFilter filter = historyFilter(portfolioId, stock, type);
    model::ActivityPage out;
    auto order = impl_->withExecutor(loc, [&](Executor& ex) -> Result<std::vector<std::uint64_t>> {
        // Read before the count, so that out carries these values even when the filter matches
        // nothing.
        if (auto r = readChoicesAndSplitBasis(ex, portfolioId, out); !r)
            return std::unexpected(r.error());
        auto matching = countMatching(ex, filter);
        if (!matching) return std::unexpected(matching.error());
        out.matching = *matching;
        // Raised to at least 1 before it serves as the divisor below.
        pageSize = std::max<std::uint64_t>(1, pageSize);
        // Rounds up: 101 matches at 50 a page give (101 + 49) / 50 = 3 pages. A request for page 9
        // becomes page 3, which covers the positions from 100 up to, not including, 101. Without
        // matches it is page 1 of 1.
        out.pages = std::max<std::uint64_t>(1, (out.matching + pageSize - 1) / pageSize);
        out.page = std::clamp<std::uint64_t>(page, 1, out.pages);
        if (out.matching == 0) return std::vector<std::uint64_t>{};
        const std::uint64_t from = (out.page - 1) * pageSize;
        return idsInPageOrder(ex, impl_->engine, filter, from,
                              std::min(out.matching, from + pageSize));
    });
    if (!order) return std::unexpected(order.error());
    if (order->empty()) return out;
    // The first connection is out of use by now, so the request does not hold two at once.
    auto rows = impl_->rowsInOrder(*order, loc);
    if (!rows) return std::unexpected(rows.error());
    out.rows = std::move(*rows);
    return out;
}

Result<model::Portfolio> Database::firstPortfolioWithActivities(const Where& where) {
    auto p = impl_->first<model::Portfolio>(where);
    if (!p) return p;
    // A second read, which is not in one transaction with the first. The activities arrive in id
    // order, live ones only.
    auto acts = impl_->select<model::Activity>(
        Where("`activities`.`portfolio_id` = ?", {p->ID}, where.loc), Take::All);
    if (!acts) return std::unexpected(acts.error());
    p->Activities = std::move(*acts);
    return p;
}

Result<model::Portfolio> Database::firstPortfolioWithOwner(const Where& where) {
    return impl_->firstWithOwner(where);
}

Result<void> Database::insert(model::User& u, std::source_location loc) {
    return impl_->insert(u, loc, InsertId::Assigned);
}
Result<void> Database::insert(model::Portfolio& p, std::source_location loc) {
    return impl_->insert(p, loc, InsertId::Assigned);
}
Result<void> Database::insert(model::Activity& a, std::source_location loc) {
    return impl_->insert(a, loc, InsertId::Assigned);
}
Result<void> Database::insertAll(std::vector<model::Activity>& activities,
                                 std::source_location loc) {
    // Without a daily limit a successful call has stored the rows, so the outcome holds nothing
    // the caller needs.
    auto done = impl_->insertAll(activities, std::nullopt, loc);
    if (!done) return std::unexpected(done.error());
    return {};
}
Result<DailyRowsOutcome> Database::insertAllWithin(std::vector<model::Activity>& activities,
                                                   const DailyRows& daily,
                                                   std::source_location loc) {
    return impl_->insertAll(activities, daily, loc);
}
Result<void> Database::save(model::Activity& a, std::source_location loc) {
    return impl_->save(a, loc);
}
Result<void> Database::remove(const model::Activity& a, std::source_location loc) {
    return impl_->remove(a, loc);
}

Result<void> Database::save(model::Portfolio& p, std::source_location loc) {
    return impl_->save(p, loc);
}
Result<void> Database::save(model::User& u, std::source_location loc) {
    return impl_->save(u, loc);
}

// Soft-deletes the portfolio and its live activities in one transaction with one time stamp.
// Activities deleted earlier keep their own stamp, and a portfolio that is already gone is no
// failure.
Result<void> Database::removePortfolio(const model::Portfolio& p, std::source_location loc) {
    // Both statements take these two arguments in this order: the moment, then the portfolio's id.
    const std::vector<Value> args{Value(impl_->clock->now()), Value(p.ID)};
    return impl_->withExecutor(loc, [&](Executor& ex) -> Result<void> {
        auto r = ex.transaction([&]() -> Result<int> {
            auto activities = ex.run(
                "UPDATE `activities` SET `deleted_at`=? WHERE `activities`.`portfolio_id` = ? "
                "AND " +
                    liveCondition(impl_->engine, "activities"),
                args);
            if (!activities) return activities;
            return ex.run(impl_->portfolios.removeSql, args);
        });
        if (!r) return std::unexpected(r.error());
        return {};
    });
}

// Really deletes the rows instead of stamping them, soft-deleted ones included, because no
// statement here carries a live condition. All of it happens in one transaction.
Result<void> Database::removeUserForGood(std::uint64_t userId, std::source_location loc) {
    const std::vector<Value> args{Value(userId)};
    return impl_->withExecutor(loc, [&](Executor& ex) -> Result<void> {
        auto r = ex.transaction([&]() -> Result<int> {
            // These tables know their user just through the portfolio, so they must be emptied
            // while the portfolios still exist; afterwards the subselect would find nothing. The
            // user's own row goes last, after the rows that refer to it.
            for (const char* table : {"activities", "portfolio_benchmarks"}) {
                auto children = ex.run(fmt::format("DELETE FROM `{}` WHERE `portfolio_id` IN "
                                                   "(SELECT `id` FROM `portfolios` WHERE "
                                                   "`user_id` = ?)",
                                                   table),
                                       args);
                if (!children) return children;
            }
            auto portfolios = ex.run("DELETE FROM `portfolios` WHERE `user_id` = ?", args);
            if (!portfolios) return portfolios;
            auto mappings = ex.run("DELETE FROM `import_mappings` WHERE `user_id` = ?", args);
            if (!mappings) return mappings;
            return ex.run("DELETE FROM `users` WHERE `id` = ?", args);
        });
        if (!r) return std::unexpected(r.error());
        return {};
    });
}

// The work must use the Executor it receives. Calls to the Database's own methods from inside it
// would run on another connection, outside this transaction. A failure returned by the work is the
// result of the call.
Result<void> Database::transaction(const std::function<Result<void>(Executor&)>& work,
                                   std::source_location loc) {
    return impl_->withExecutor(
        loc, [&](Executor& ex) { return ex.transaction([&] { return work(ex); }); });
}

// The reference is valid as long as the Database lives.
const Schema& Database::schema() const {
    return impl_->schema;
}

// Empty when nothing is stored for this user and exactly this header line.
Result<std::string> Database::importMapping(std::uint64_t userId, const std::string& headerLine,
                                            std::source_location loc) {
    return impl_->withExecutor(
        loc, [&](Executor& ex) { return recall(ex, importMappingOf(userId, headerLine)); });
}

Result<void> Database::saveImportMapping(std::uint64_t userId, const std::string& headerLine,
                                         const std::string& mapping, std::source_location loc) {
    return impl_->withExecutor(loc, [&](Executor& ex) {
        return remember(ex, importMappingOf(userId, headerLine), mapping, impl_->clock->now());
    });
}

Result<std::string> Database::benchmarkOf(std::uint64_t portfolioId, std::source_location loc) {
    return impl_->withExecutor(
        loc, [&](Executor& ex) { return recall(ex, benchmarkOfPortfolio(portfolioId)); });
}

Result<void> Database::saveBenchmark(std::uint64_t portfolioId, const std::string& symbol,
                                     std::source_location loc) {
    return impl_->withExecutor(loc, [&](Executor& ex) {
        return remember(ex, benchmarkOfPortfolio(portfolioId), symbol, impl_->clock->now());
    });
}

// Runs the text as given, without adding a live condition, so soft-deleted rows appear unless the
// caller excludes them. copyDatabase relies on this to read whole tables.
Result<std::vector<Row>> Database::query(const std::string& sql, const std::vector<Value>& args,
                                         std::source_location loc) {
    return impl_->withExecutor(loc, [&](Executor& ex) { return ex.query(sql, args); });
}

// The number of changed rows is dropped, so a statement that matches nothing looks the same as one
// that changed rows.
Result<void> Database::exec(const std::string& sql, const std::vector<Value>& args,
                            std::source_location loc) {
    return impl_->withExecutor(loc, [&](Executor& ex) -> Result<void> {
        auto r = ex.run(sql, args);
        if (!r) return std::unexpected(r.error());
        return {};
    });
}

}  // namespace db
