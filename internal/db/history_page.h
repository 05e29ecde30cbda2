#pragma once
// The steps of one page of a portfolio's history (Database::activityPage). A long history is
// read through the two history indexes (schema.cpp) without reading its rows: each (symbol, type)
// pair of the portfolio is found by one index seek after the other, with its first date; the
// matching rows are counted; the page's rows come in the instants' order from the second index,
// of which only as many are read as the pages up to this one hold; only the page's rows and the
// splits entered by hand are read whole. The live condition is the plain one here, as both
// indexes begin with `portfolio_id` and `deleted_at`.
#include <cstdint>
#include <string>
#include <vector>

#include "internal/db/backend.h"
#include "internal/db/executor.h"
#include "internal/model/activity.h"

namespace db {

// The portfolio's live rows that pass the page's filter, as a condition and its parameters.
struct HistoryFilter {
    std::string sql;
    std::vector<Value> args;
};

// An empty symbol or type passes every row.
HistoryFilter historyFilter(std::uint64_t portfolioId, const std::string& stock,
                            const std::string& type);

// The filter's choices (every symbol and type of the portfolio's live rows) and the split book's
// basis (each symbol's first purchase or sale day, the splits entered by hand) into `page`.
Result<void> readChoicesAndSplitBasis(Executor& ex, std::uint64_t portfolioId,
                                      model::ActivityPage& page);

// How many rows pass the filter.
Result<std::uint64_t> countMatching(Executor& ex, const HistoryFilter& filter);

// The portfolio's (symbol, type) pairs in ascending order, each with its first date. Its
// parameters: the portfolio's id, five times.
std::string pairsSql();

// The walk towards a page's end: the first rows by their instant, newest first, then the rows
// without one. Its parameters: the filter's, the number of rows, the filter's again.
std::string pageWalkSql(Engine engine, const HistoryFilter& filter);

// The ids of the rows from `from` up to `to` (0-based, `to` at most the matching count) in the
// page's order: newest instant first, of one instant the higher id first.
Result<std::vector<std::uint64_t>> idsInPageOrder(Executor& ex, Engine engine,
                                                  const HistoryFilter& filter, std::uint64_t from,
                                                  std::uint64_t to);

}  // namespace db
