#include "internal/db/database.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>

#include "internal/db/diagnostics.h"
#include "internal/db/executor.h"
#include "internal/db/migrate.h"
#include "internal/db/pool.h"
#include "internal/db/records.h"

namespace db {

namespace {

constexpr const char* kRecordNotFound = "record not found";

std::string quoted(std::string_view identifier) {
    return fmt::format("`{}`", identifier);
}

std::string liveCondition(const std::string& table) {
    return fmt::format("`{}`.`deleted_at` IS NULL", table);
}

// A condition that contains OR must keep its meaning next to the soft-deletion condition.
std::string groupCondition(const std::string& cond) {
    std::string l = cond;
    for (auto& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l.find(" or ") != std::string::npos) return "(" + cond + ")";
    return cond;
}

bool parseVersion(const std::string& text, int& major, int& minor, int& patch) {
    return std::sscanf(text.c_str(), "%d.%d.%d", &major, &minor, &patch) == 3;
}

template <class T>
Result<void> fill(T& record, const Row& row, std::string_view prefix = {}) {
    for (const auto& [name, value] : row) {
        std::string_view col = name;
        if (!prefix.empty()) {
            if (col.substr(0, prefix.size()) != prefix) continue;
            col.remove_prefix(prefix.size());
        } else if (col.find("__") != std::string_view::npos) {
            continue;
        }
        if (const auto* f = findField<T>(col))
            if (auto r = f->set(record, value); !r) return r;
    }
    return {};
}

template <class T>
Result<std::vector<T>> toRecords(const std::vector<Row>& rows) {
    std::vector<T> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        T r{};
        if (auto f = fill(r, row); !f) return std::unexpected(f.error());
        out.push_back(std::move(r));
    }
    return out;
}

// The declared default of a column as the value written when the record holds the zero value.
std::optional<Value> declaredDefault(const Column& c, const Value& v) {
    auto d = parseDeclaration(c.declaration);
    if (!d.defaultValue) return std::nullopt;
    const auto& s = v.storage();
    bool zero = v.isNull() || (std::holds_alternative<double>(s) && std::get<double>(s) == 0) ||
                (std::holds_alternative<std::int64_t>(s) && std::get<std::int64_t>(s) == 0) ||
                (std::holds_alternative<std::string>(s) && std::get<std::string>(s).empty());
    if (!zero) return std::nullopt;
    if (d.type == "real") return Value(std::stod(*d.defaultValue));
    if (d.type == "integer") return Value(std::stoll(*d.defaultValue));
    return Value(*d.defaultValue);
}

}  // namespace

struct Database::Impl {
    Schema schema;
    const platform::Clock* clock;
    Pool pool;

    Impl(std::string path, Schema s, const platform::Clock& c)
        : schema(std::move(s)), clock(&c), pool(std::move(path)) {}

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

    template <class T>
    const TableDesc& tableOf() const {
        if constexpr (std::is_same_v<T, model::User>)
            return schema.users;
        else if constexpr (std::is_same_v<T, model::Portfolio>)
            return schema.portfolios;
        else
            return schema.activities;
    }

    template <class T>
    Result<std::vector<T>> select(const Where& where, bool firstOnly) {
        const auto& table = tableOf<T>().name;
        std::string sql =
            fmt::format("SELECT * FROM {} WHERE {} AND {} ORDER BY {}.`id`{}", quoted(table),
                        groupCondition(where.sql), liveCondition(table), quoted(table),
                        firstOnly ? " LIMIT 1" : "");
        return withExecutor(where.loc, [&](Executor& ex) -> Result<std::vector<T>> {
            auto start = std::chrono::steady_clock::now();
            auto rows = ex.query(sql, where.args);
            if (!rows) return std::unexpected(rows.error());
            if (firstOnly && rows->empty()) {
                double ms = std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - start)
                                .count();
                ex.logFailure(kRecordNotFound, ms, 0, sql, where.args);
                return platform::fail(kRecordNotFound);
            }
            auto records = toRecords<T>(*rows);
            if (!records) ex.logFailure(records.error().message, 0, 0, sql, where.args);
            return records;
        });
    }

    template <class T>
    Result<T> first(const Where& where) {
        auto rows = select<T>(where, true);
        if (!rows) return std::unexpected(rows.error());
        return std::move(rows->front());
    }

    // Columns of the record's table that the record maps, in table order, without `id`.
    template <class T>
    std::vector<std::pair<const Column*, const Field<T>*>> writableColumns() const {
        std::vector<std::pair<const Column*, const Field<T>*>> out;
        for (const auto& c : tableOf<T>().columns) {
            if (c.name == "id") continue;
            if (const auto* f = findField<T>(c.name)) out.emplace_back(&c, f);
        }
        return out;
    }

    // The INSERT of one record with its defaults and time stamps applied; the record in memory
    // is updated to the values written.
    template <class T>
    Result<std::pair<std::string, std::vector<Value>>> insertStatement(T& record, bool withId,
                                                                       bool ignoreConflict) {
        platform::Time now = clock->now();
        if constexpr (requires { record.CreatedAt; }) {
            if (record.CreatedAt.isZero()) record.CreatedAt = now;
            if (record.UpdatedAt.isZero()) record.UpdatedAt = now;
        }
        const auto& table = tableOf<T>().name;
        std::vector<std::string> names;
        std::vector<Value> args;
        if (withId) {
            names.push_back(quoted("id"));
            args.emplace_back(record.ID);
        }
        for (const auto& [col, field] : writableColumns<T>()) {
            Value v = field->get(record);
            if (auto d = declaredDefault(*col, v)) {
                v = *d;
                if (auto r = field->set(record, v); !r) return std::unexpected(r.error());
            }
            names.push_back(quoted(col->name));
            args.push_back(std::move(v));
        }
        std::string cols, marks;
        for (std::size_t i = 0; i < names.size(); ++i) {
            cols += fmt::format("{}{}", i ? "," : "", names[i]);
            marks += i ? ",?" : "?";
        }
        std::string sql =
            fmt::format("INSERT INTO {} ({}) VALUES ({}){} RETURNING `id`", quoted(table), cols,
                        marks, ignoreConflict ? " ON CONFLICT DO NOTHING" : "");
        return std::pair{std::move(sql), std::move(args)};
    }

    // Runs a prepared INSERT and stores the new id into the record.
    template <class T>
    static Result<void> runInsert(Executor& ex, T& record,
                                  const std::pair<std::string, std::vector<Value>>& statement) {
        auto rows = ex.query(statement.first, statement.second);
        if (!rows) return std::unexpected(rows.error());
        if (!rows->empty())
            record.ID = static_cast<std::uint64_t>(rows->front().front().second.asInt());
        return {};
    }

    template <class T>
    Result<void> insert(T& record, const std::source_location& loc, bool withId,
                        bool ignoreConflict) {
        auto statement = insertStatement(record, withId, ignoreConflict);
        if (!statement) return std::unexpected(statement.error());
        return withExecutor(loc, [&](Executor& ex) -> Result<void> {
            return ex.transaction([&] { return runInsert(ex, record, *statement); });
        });
    }

    // Every record or none: one transaction around all the inserts.
    template <class T>
    Result<void> insertAll(std::vector<T>& records, const std::source_location& loc) {
        return withExecutor(loc, [&](Executor& ex) -> Result<void> {
            return ex.transaction([&]() -> Result<void> {
                for (T& record : records) {
                    auto statement = insertStatement(record, false, false);
                    if (!statement) return std::unexpected(statement.error());
                    if (auto r = runInsert(ex, record, *statement); !r) return r;
                }
                return {};
            });
        });
    }

    template <class T>
    Result<void> save(T& record, const std::source_location& loc) {
        record.UpdatedAt = clock->now();
        const auto& table = tableOf<T>().name;
        std::string sets;
        std::vector<Value> args;
        for (const auto& [col, field] : writableColumns<T>()) {
            sets += fmt::format("{}{}=?", sets.empty() ? "" : ",", quoted(col->name));
            args.push_back(field->get(record));
        }
        args.emplace_back(record.ID);
        std::string sql = fmt::format("UPDATE {} SET {} WHERE {} AND `id` = ?", quoted(table), sets,
                                      liveCondition(table));
        auto changed = withExecutor(loc, [&](Executor& ex) -> Result<int> {
            return ex.transaction([&] { return ex.run(sql, args); });
        });
        if (!changed) return std::unexpected(changed.error());
        if (*changed > 0) return {};
        // No live row had that id: insert it, doing nothing when the id is taken (for example
        // by a row that was soft-deleted meanwhile).
        return insert(record, loc, true, true);
    }

    template <class T>
    Result<void> remove(const T& record, const std::source_location& loc) {
        const auto& table = tableOf<T>().name;
        std::string sql = fmt::format("UPDATE {} SET `deleted_at`=? WHERE {}.`id` = ? AND {}",
                                      quoted(table), quoted(table), liveCondition(table));
        std::vector<Value> args{Value(clock->now()), Value(record.ID)};
        return withExecutor(loc, [&](Executor& ex) -> Result<void> {
            auto r = ex.transaction([&] { return ex.run(sql, args); });
            if (!r) return std::unexpected(r.error());
            return {};
        });
    }
};

Database::Database() = default;
Database::~Database() = default;

Result<std::unique_ptr<Database>> Database::open(const std::string& path, Schema schema,
                                                 const platform::Clock& clock,
                                                 std::source_location loc) {
    std::unique_ptr<Database> db(new Database());
    db->impl_ = std::make_unique<Impl>(path, std::move(schema), clock);
    auto checked = db->impl_->withExecutor(loc, [&](Executor& ex) -> Result<void> {
        auto rows = ex.query("select sqlite_version()");
        if (!rows) return std::unexpected(rows.error());
        std::string version = rows->empty() ? "" : rows->front().front().second.asText();
        int major = 0, minor = 0, patch = 0;
        if (!parseVersion(version, major, minor, patch) ||
            std::tie(major, minor, patch) < std::make_tuple(3, 35, 0))
            return platform::fail(
                fmt::format("SQLite {} is too old: version 3.35.0 or newer is required", version));
        return {};
    });
    if (!checked) {
        logLayerError(clock, loc,
                      "failed to initialize database, got error " + checked.error().message);
        return std::unexpected(checked.error());
    }
    return db;
}

Result<void> Database::migrate(std::source_location loc) {
    return impl_->withExecutor(loc, [&](Executor& ex) -> Result<void> {
        for (const TableDesc* t :
             {&impl_->schema.users, &impl_->schema.portfolios, &impl_->schema.activities})
            if (auto r = migrateTable(ex, *t); !r) return r;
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
    return impl_->select<model::Portfolio>(w, false);
}
Result<std::vector<model::Activity>> Database::allActivities(const Where& w) {
    return impl_->select<model::Activity>(w, false);
}

Result<model::Portfolio> Database::firstPortfolioWithActivities(const Where& where) {
    auto p = impl_->first<model::Portfolio>(where);
    if (!p) return p;
    auto acts = impl_->select<model::Activity>(
        Where("`activities`.`portfolio_id` = ?", {p->ID}, where.loc), false);
    if (!acts) return std::unexpected(acts.error());
    p->Activities = std::move(*acts);
    return p;
}

Result<model::Portfolio> Database::firstPortfolioWithOwner(const Where& where) {
    std::string columns;
    for (const auto& c : impl_->schema.portfolios.columns)
        if (findField<model::Portfolio>(c.name))
            columns += fmt::format("{}`portfolios`.`{}`", columns.empty() ? "" : ",", c.name);
    for (const auto& c : impl_->schema.users.columns)
        if (findField<model::User>(c.name))
            columns += fmt::format(",`User`.`{0}` AS `User__{0}`", c.name);
    std::string sql = fmt::format(
        "SELECT {} FROM `portfolios` LEFT JOIN `users` `User` ON `portfolios`.`user_id` = "
        "`User`.`id` AND `User`.`deleted_at` IS NULL WHERE {} AND {} ORDER BY `portfolios`.`id` "
        "LIMIT 1",
        columns, groupCondition(where.sql), liveCondition("portfolios"));
    return impl_->withExecutor(where.loc, [&](Executor& ex) -> Result<model::Portfolio> {
        auto rows = ex.query(sql, where.args);
        if (!rows) return std::unexpected(rows.error());
        if (rows->empty()) {
            ex.logFailure(kRecordNotFound, 0, 0, sql, where.args);
            return platform::fail(kRecordNotFound);
        }
        model::Portfolio p;
        if (auto f = fill(p, rows->front()); !f) return std::unexpected(f.error());
        if (auto f = fill(p.User, rows->front(), "User__"); !f) return std::unexpected(f.error());
        return p;
    });
}

Result<void> Database::insert(model::User& u, std::source_location loc) {
    return impl_->insert(u, loc, false, false);
}
Result<void> Database::insert(model::Portfolio& p, std::source_location loc) {
    return impl_->insert(p, loc, false, false);
}
Result<void> Database::insert(model::Activity& a, std::source_location loc) {
    return impl_->insert(a, loc, false, false);
}
Result<void> Database::insertAll(std::vector<model::Activity>& activities,
                                 std::source_location loc) {
    return impl_->insertAll(activities, loc);
}
Result<void> Database::save(model::Activity& a, std::source_location loc) {
    return impl_->save(a, loc);
}
Result<void> Database::remove(const model::Activity& a, std::source_location loc) {
    return impl_->remove(a, loc);
}

Result<std::vector<Row>> Database::query(const std::string& sql, const std::vector<Value>& args,
                                         std::source_location loc) {
    return impl_->withExecutor(loc, [&](Executor& ex) { return ex.query(sql, args); });
}

Result<void> Database::exec(const std::string& sql, const std::vector<Value>& args,
                            std::source_location loc) {
    return impl_->withExecutor(loc, [&](Executor& ex) -> Result<void> {
        auto r = ex.run(sql, args);
        if (!r) return std::unexpected(r.error());
        return {};
    });
}

}  // namespace db
