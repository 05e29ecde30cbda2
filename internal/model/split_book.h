#pragma once
// The splits of a portfolio's stocks and how they change what its activities count. The quote
// service's closes are split-adjusted, so a purchase dated before a split counts its shares
// times the split's ratio and its price divided by it; the money paid is the same either way.
// Stored rows are never rewritten: every calculation counts an activity through this book.
//
// A stock's splits are those the quote service reported for it, with a split entered by hand
// (an activity of type "SPLIT") in place of a reported one of the same day, and in addition to
// the others.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "internal/model/activity.h"
#include "internal/model/split.h"
#include "internal/platform/result.h"

namespace model {

// The calendar day of an activity's date, days since 1970-01-01.
std::int64_t activityDay(const Activity& a);

// The split an activity of type "SPLIT" stands for: Amount new shares for Price old ones, from
// its day on; nothing for another type or a ratio that is not positive.
std::optional<Split> manualSplit(const Activity& a);

// Counts the activity into the basis of a split book.
void addToSplitBasis(SplitBasis& basis, const Activity& a);

// The product of the ratios of the splits after `day`: what one share held on that day is now.
double splitFactorAfter(const std::vector<Split>& splits, std::int64_t day);

class SplitBook {
  public:
    // What the quote service reported, by stock as entered; a stock missing here, or whose
    // history could not be had, counts only the splits entered by hand.
    using Reported = std::map<std::string, platform::Result<std::vector<Split>>>;

    SplitBook() = default;
    SplitBook(const std::vector<Activity>& activities, const Reported& reported);
    SplitBook(const SplitBasis& basis, const Reported& reported);

    // The factor of the activity's day for its stock (1 without a later split).
    double factor(const Activity& a) const;
    // The activity as every calculation counts it: a purchase or sale with Amount × factor
    // shares at Price ÷ factor; every other kind unchanged (dividends, fees and taxes are money).
    Activity counted(const Activity& a) const;
    // Every split of the stock, ascending day.
    const std::vector<Split>& splitsOf(const std::string& stock) const;
    // The splits that changed at least one of the stock's purchases or sales, ascending day.
    std::vector<Split> applied(const std::string& stock) const;
    // The stocks with at least one applied split, by symbol, with those splits.
    std::map<std::string, std::vector<Split>> allApplied() const;

  private:
    std::map<std::string, std::vector<Split>> splits_;
    std::map<std::string, std::int64_t> firstTrade_;  // each stock's first purchase or sale day
};

// Shares as a list shows them: "1" alone, or "1 → 10 nach Split" where a split changed them.
std::string sharesWithSplitText(double stored, double counted);

}  // namespace model
