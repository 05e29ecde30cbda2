// Reading 10,000 activities: through the storage layer (`allActivities`, records filled from the
// rows) against a bare sqlite3 loop over the same rows with the same SQL text, which reads each
// column by index straight into an `Activity` and parses the three time columns with the same
// codec. Both run on one warm connection with the statement prepared once, so what differs is
// the mapping of rows onto records. Target: the storage layer within 1.5x the bare loop.
//
//     bench_storage_read [iterations]          # default 30; prints medians in ms and the ratio
//
// For instruction counts on a loaded machine, count only the two readers:
//     valgrind --tool=callgrind --toggle-collect='*readThroughStorage*' bench_storage_read 5
//     valgrind --tool=callgrind --toggle-collect='*readBare(*' bench_storage_read 5
// (`*readBareUnparsed*` counts the bare loop that leaves the times as text: it only shows what
// parsing them costs and produces records without times.)
#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal/db/database.h"
#include "internal/model/activity.h"
#include "internal/platform/time.h"
#include "test_server.h"
#include "timing.h"

namespace {

using Steady = bench::Clock;
using bench::median;
using bench::msSince;

constexpr int kActivities = 10000;

void fill(db::Database& d) {
    auto r = d.exec(fmt::format(
        "INSERT INTO activities (portfolio_id, stock, type, amount, price, converted_price, fee, "
        "taxes, currency, date, note, created_at, updated_at) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
        "SELECT 1, 'SYM' || (i % 20), CASE i % 3 WHEN 0 THEN 'BUY' WHEN 1 THEN 'SELL' ELSE "
        "'DIVIDEND' END, i % 50 + 1, 100.25 + i % 17, 0, 1.5, 0.25, CASE i % 2 WHEN 0 THEN 'EUR' "
        "ELSE 'USD' END, printf('2025-%02d-%02d 00:00:00+00:00', i % 12 + 1, i % 28 + 1), "
        "'Kauf über die Bank', printf('2025-07-05 03:44:%02d.123456789+02:00', i % 60), "
        "printf('2025-07-05 03:44:%02d.5+02:00', i % 60) FROM n",
        kActivities));
    if (!r) {
        fmt::print(stderr, "filling failed: {}\n", r.error().message);
        std::exit(1);
    }
}

[[gnu::noinline]] std::size_t readThroughStorage(db::Database& d) {
    auto acts = d.allActivities({"portfolio_id = ?", {1}});
    if (!acts) {
        fmt::print(stderr, "storage read failed: {}\n", acts.error().message);
        std::exit(1);
    }
    return acts->size();
}

platform::Time timeAt(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    auto t = platform::parseStorage(
        std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))));
    return t ? *t : platform::Time{};
}

std::string textAt(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

// What the bare loop does with the time columns.
enum class Times { Parsed, LeftAsText };

// Columns in the table's order, as SELECT * returns them.
template <Times times>
std::size_t bareLoop(sqlite3_stmt* s) {
    std::vector<model::Activity> out;
    sqlite3_bind_int64(s, 1, 1);
    while (sqlite3_step(s) == SQLITE_ROW) {
        model::Activity a;
        a.ID = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
        a.PortfolioID = static_cast<std::uint64_t>(sqlite3_column_int64(s, 1));
        a.Stock = textAt(s, 2);
        a.Type = textAt(s, 3);
        a.Amount = sqlite3_column_double(s, 4);
        a.Price = sqlite3_column_double(s, 5);
        a.ConvertedPrice = sqlite3_column_double(s, 6);
        a.Fee = sqlite3_column_double(s, 7);
        a.Taxes = sqlite3_column_double(s, 8);
        a.Currency = textAt(s, 9);
        a.Note = textAt(s, 11);
        if constexpr (times == Times::Parsed) {
            a.Date = timeAt(s, 10);
            a.CreatedAt = timeAt(s, 12);
            a.UpdatedAt = timeAt(s, 13);
            if (sqlite3_column_type(s, 14) != SQLITE_NULL) a.DeletedAt = timeAt(s, 14);
        } else {
            // The texts are fetched (as a reader must) but not parsed.
            for (int i : {10, 12, 13, 14}) (void)sqlite3_column_bytes(s, i);
        }
        out.push_back(std::move(a));
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return out.size();
}

[[gnu::noinline]] std::size_t readBare(sqlite3_stmt* s) {
    return bareLoop<Times::Parsed>(s);
}

[[gnu::noinline]] std::size_t readBareUnparsed(sqlite3_stmt* s) {
    return bareLoop<Times::LeftAsText>(s);
}

}  // namespace

int main(int argc, char** argv) {
    int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    std::string path = testsupport::makeTempDir() + "/portfolio.db";
    auto opened = db::Database::open(path, db::programSchema(db::ConversionColumns::With),
                                     platform::systemClock());
    if (!opened || !(*opened)->migrate()) {
        fmt::print(stderr, "cannot open {}\n", path);
        return 1;
    }
    db::Database& d = **opened;
    fill(d);

    sqlite3* h = nullptr;
    sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // The text the storage layer runs for this condition (see its failed-lookup log line).
    const char* sql =
        "SELECT * FROM `activities` WHERE (portfolio_id = ?) AND `activities`.`deleted_at` IS "
        "NULL ORDER BY `activities`.`id`";
    if (sqlite3_prepare_v2(h, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        fmt::print(stderr, "prepare failed: {}\n", sqlite3_errmsg(h));
        return 1;
    }

    // One warm-up each: the storage layer prepares and caches its statement, both fill the
    // engine's page cache.
    if (readThroughStorage(d) != kActivities || readBare(stmt) != kActivities) {
        fmt::print(stderr, "expected {} rows\n", kActivities);
        return 1;
    }
    (void)readBareUnparsed(stmt);
    std::vector<double> storage, bare, unparsed;
    for (int i = 0; i < iterations; ++i) {
        auto t = Steady::now();
        readThroughStorage(d);
        storage.push_back(msSince(t));
        t = Steady::now();
        readBare(stmt);
        bare.push_back(msSince(t));
        t = Steady::now();
        readBareUnparsed(stmt);
        unparsed.push_back(msSince(t));
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(h);

    double s = median(storage), b = median(bare), u = median(unparsed);
    fmt::print("| reader | median ms ({} runs) | storage layer / this |\n|---|---|---|\n",
               iterations);
    fmt::print("| storage layer | {:.2f} | |\n", s);
    fmt::print("| bare sqlite3 loop | {:.2f} | {:.2f}x (target: at most 1.5x) |\n", b, s / b);
    fmt::print("| bare loop, times left as text | {:.2f} | {:.2f}x |\n", u, s / u);
    return 0;
}
