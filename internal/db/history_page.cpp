#include "internal/db/history_page.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include "internal/db/dialect.h"
#include "internal/model/split_book.h"

namespace db {

namespace {

constexpr std::string_view kLive = "`portfolio_id` = ? AND `deleted_at` IS NULL";

// A (symbol, type) pair of the portfolio's live rows and its least date.
struct Pair {
    std::string stock, type;
    platform::Time first;
};

Result<std::vector<Pair>> readPairs(Executor& ex, std::uint64_t portfolioId) {
    static const std::string sql = pairsSql();
    std::vector<Pair> pairs;
    auto read = ex.query(
        sql, std::vector<Value>(5, Value(portfolioId)), [&](const Statement& s) -> Result<void> {
            auto first = s.time(2);
            if (!first) return std::unexpected(first.error());
            pairs.push_back({std::string(s.text(0)), std::string(s.text(1)), *first});
            return {};
        });
    if (!read) return std::unexpected(read.error());
    return pairs;
}

// The splits entered by hand for these symbols, into the basis.
Result<void> addManualSplits(Executor& ex, std::uint64_t portfolioId,
                             const std::set<std::string>& stocks, model::SplitBasis& basis) {
    std::string marks;
    std::vector<Value> args{Value(portfolioId), Value(model::kSplit)};
    for (const auto& s : stocks) {
        marks += marks.empty() ? "?" : ",?";
        args.emplace_back(s);
    }
    auto read = ex.query(
        "SELECT `id`, `stock`, `type`, `date`, `amount`, `price` FROM `activities` WHERE " +
            std::string(kLive) + " AND `type` = ? AND `stock` IN (" + marks + ")",
        args, [&](const Statement& s) -> Result<void> {
            model::Activity a;
            a.ID = static_cast<std::uint64_t>(s.integer(0));
            a.Stock = s.text(1);
            a.Type = s.text(2);
            auto date = s.time(3);
            if (!date) return std::unexpected(date.error());
            a.Date = *date;
            a.Amount = s.real(4);
            a.Price = s.real(5);
            model::addToSplitBasis(basis, a);
            return {};
        });
    if (!read) return std::unexpected(read.error());
    return {};
}

// A row's place in the page's order.
struct Candidate {
    std::int64_t instant;  // the date's instant: times with other offsets compare as moments
    std::uint64_t id;      // of one instant, the later entry first
    bool operator>(const Candidate& o) const {
        return instant != o.instant ? instant > o.instant : id > o.id;
    }
};

std::string walkColumns(Engine engine) {
    return "SELECT " + momentKey(engine, "date") +
           " AS `moment`, `id`, `date` FROM `activities` WHERE ";
}

// Every row that may stand among the first `to`: the first `to` by their key, all rows of the
// last key read (the order within a key is the full time's), and the rows without a key, whose
// place only their full time tells. Each row once.
Result<std::vector<Candidate>> candidatesUpTo(Executor& ex, Engine engine,
                                              const HistoryFilter& filter, std::uint64_t to) {
    const std::string moment = momentKey(engine, "date");
    std::vector<Candidate> candidates;
    std::set<std::uint64_t> seen;
    std::optional<Value> lastKey;
    std::uint64_t keyed = 0;
    auto take = [&](const Statement& s) -> Result<void> {
        const auto id = static_cast<std::uint64_t>(s.integer(1));
        if (!seen.insert(id).second) return {};
        auto date = s.time(2);
        if (!date) return std::unexpected(date.error());
        candidates.push_back({date->unixNanos, id});
        return {};
    };
    std::vector<Value> walkArgs = filter.args;
    walkArgs.emplace_back(to);
    walkArgs.insert(walkArgs.end(), filter.args.begin(), filter.args.end());
    auto walked =
        ex.query(pageWalkSql(engine, filter), walkArgs, [&](const Statement& s) -> Result<void> {
            if (!s.isNull(0)) {
                ++keyed;
                lastKey = s.column(0);
            }
            return take(s);
        });
    if (!walked) return std::unexpected(walked.error());
    if (keyed == to && lastKey) {
        std::vector<Value> tieArgs = filter.args;
        tieArgs.push_back(*lastKey);
        auto ties =
            ex.query(walkColumns(engine) + filter.sql + " AND " + moment + " = ?", tieArgs, take);
        if (!ties) return std::unexpected(ties.error());
    }
    return candidates;
}

}  // namespace

// Each symbol is found by a seek past the one before, each type of a symbol likewise, and each
// pair's first date by one more. Each seek is the
// first entry in the order of the first history index, `deleted_at` named in it although the
// condition holds it at NULL: PostgreSQL follows an index for a minimum or an order only past
// columns held by equalities, and IS NULL is none there, so a `min()` read every row of the
// portfolio for each seek (some 60 times for ten symbols). The first date is the least text on
// SQLite (the index orders the texts) and the least instant on PostgreSQL, as a `min()` would be.
std::string pairsSql() {
    const std::string live(kLive);
    const std::string from = "FROM `activities` WHERE " + live;
    return "WITH RECURSIVE `stocks`(`stock`) AS (SELECT (SELECT `stock` " + from +
           " ORDER BY `deleted_at`, `stock` LIMIT 1) UNION ALL SELECT (SELECT `stock` " + from +
           " AND `stock` > `stocks`.`stock` ORDER BY `deleted_at`, `stock` LIMIT 1) FROM `stocks` "
           "WHERE `stocks`.`stock` IS NOT NULL), `pairs`(`stock`, `type`) AS (SELECT "
           "`stocks`.`stock`, (SELECT `type` " +
           from +
           " AND `stock` = `stocks`.`stock` ORDER BY `deleted_at`, `stock`, `type` LIMIT 1) FROM "
           "`stocks` WHERE `stocks`.`stock` IS NOT NULL UNION ALL SELECT `pairs`.`stock`, (SELECT "
           "`type` " +
           from +
           " AND `stock` = `pairs`.`stock` AND `type` > `pairs`.`type` ORDER BY `deleted_at`, "
           "`stock`, `type` LIMIT 1) FROM `pairs` WHERE `pairs`.`type` IS NOT NULL) SELECT "
           "`stock`, `type`, (SELECT `date` " +
           from +
           " AND `stock` = `pairs`.`stock` AND `type` = `pairs`.`type` ORDER BY `deleted_at`, "
           "`stock`, `type`, `date` LIMIT 1) FROM `pairs` WHERE `type` IS NOT NULL";
}

std::string pageWalkSql(Engine engine, const HistoryFilter& filter) {
    const std::string moment = momentKey(engine, "date");
    const std::string columns = walkColumns(engine);
    // `deleted_at` is named in the order although the filter holds it at NULL: PostgreSQL
    // follows an index in the order of a column only when the columns before it are held by
    // equalities, and IS NULL is none there, so it sorted every row of the portfolio instead
    // (and once its plan was kept for all portfolios, read the whole table). SQLite knows the
    // column is fixed and walks the index either way.
    return "SELECT * FROM (" + columns + filter.sql + " AND " + moment +
           " IS NOT NULL ORDER BY `deleted_at` DESC, " + moment + " DESC LIMIT ?) AS `keyed` " +
           "UNION ALL " + columns + filter.sql + " AND " + moment + " IS NULL";
}

HistoryFilter historyFilter(std::uint64_t portfolioId, const std::string& stock,
                            const std::string& type) {
    HistoryFilter f{std::string(kLive), {Value(portfolioId)}};
    if (!stock.empty()) {
        f.sql += " AND `stock` = ?";
        f.args.emplace_back(stock);
    }
    if (!type.empty()) {
        f.sql += " AND `type` = ?";
        f.args.emplace_back(type);
    }
    return f;
}

Result<void> readChoicesAndSplitBasis(Executor& ex, std::uint64_t portfolioId,
                                      model::ActivityPage& page) {
    auto pairs = readPairs(ex, portfolioId);
    if (!pairs) return std::unexpected(pairs.error());
    // Each symbol's first purchase or sale day is that of its pairs' first dates (a text's day
    // is its first ten characters, so the least text has the first day).
    std::set<std::string> stocks, types, splitStocks;
    for (const Pair& p : *pairs) {
        stocks.insert(p.stock);
        types.insert(p.type);
        if (p.type == model::kSplit) {
            splitStocks.insert(p.stock);
            continue;
        }
        model::Activity first;
        first.Stock = p.stock;
        first.Type = p.type;
        first.Date = p.first;
        model::addToSplitBasis(page.splitBasis, first);
    }
    page.stocks.assign(stocks.begin(), stocks.end());
    page.types.assign(types.begin(), types.end());
    if (splitStocks.empty()) return {};
    return addManualSplits(ex, portfolioId, splitStocks, page.splitBasis);
}

Result<std::uint64_t> countMatching(Executor& ex, const HistoryFilter& filter) {
    // Counted through the first index: the matching rows' entries, not the rows.
    std::uint64_t matching = 0;
    auto read = ex.query("SELECT count(*) FROM `activities` WHERE " + filter.sql, filter.args,
                         [&](const Statement& s) -> Result<void> {
                             matching = static_cast<std::uint64_t>(s.integer(0));
                             return {};
                         });
    if (!read) return std::unexpected(read.error());
    return matching;
}

Result<std::vector<std::uint64_t>> idsInPageOrder(Executor& ex, Engine engine,
                                                  const HistoryFilter& filter, std::uint64_t from,
                                                  std::uint64_t to) {
    auto candidates = candidatesUpTo(ex, engine, filter, to);
    if (!candidates) return std::unexpected(candidates.error());
    // Newest first; only as far as the page's end is sorted.
    const auto end = std::min<std::size_t>(candidates->size(), static_cast<std::size_t>(to));
    std::partial_sort(candidates->begin(), candidates->begin() + static_cast<long>(end),
                      candidates->end(), std::greater<>());
    std::vector<std::uint64_t> ids;
    for (std::size_t i = static_cast<std::size_t>(from); i < end; ++i)
        ids.push_back((*candidates)[i].id);
    return ids;
}

}  // namespace db
