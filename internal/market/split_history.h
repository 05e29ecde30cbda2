#pragma once
// The split history of a symbol from the quote service: the full-history chart of monthly
// prices with its split events ("events.splits"), read for those alone and kept in memory for a
// day per symbol, since a symbol's splits change a few times in a decade at most.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/model/split.h"
#include "internal/platform/http_client.h"
#include "internal/platform/result.h"

namespace util {

// The request for the split history of `stock`.
platform::httpclient::Request splitHistoryRequest(const std::string& stock);

// The splits of a chart answer, by ascending day; a split is dated by the calendar day of the
// exchange's time zone (the chart's "gmtoffset"). A record without a positive numerator and
// denominator is left out. A body that is not a chart answer fails.
platform::Result<std::vector<model::Split>> readSplitHistory(const std::string& body);

// The split histories of `stocks` by symbol: each from the process's memory of the last day, or
// asked in `lane` of `batch` (the caller runs it; `out` must outlive the run). A history that
// could not be had is its failure.
using SplitHistories = std::map<std::string, platform::Result<std::vector<model::Split>>>;
void askSplitHistories(platform::httpclient::Batch& batch, platform::httpclient::Batch::Lane& lane,
                       const std::set<std::string>& stocks, SplitHistories& out);
// The same on its own: at most 8 requests at a time, all given up 15 s from now.
SplitHistories fetchSplitHistories(const std::set<std::string>& stocks);

// What the process knows of `stock`'s splits from the last day, if anything.
std::optional<std::vector<model::Split>> cachedSplitHistory(const std::string& stock);
// Keeps a history that was read; failures are not kept, so the next view asks again.
void storeSplitHistory(const std::string& stock, std::vector<model::Split> splits);
// Forgets every history (a test that changes what the service answers).
void clearSplitHistories();

}  // namespace util
