#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/split.h"
#include "internal/platform/time.h"

namespace model {

// Kind of transaction. Stored as free text; the calculations give meaning to these six.
using ActivityType = std::string;
inline const ActivityType kBuy = "BUY";
inline const ActivityType kSell = "SELL";
inline const ActivityType kDividend = "DIVIDEND";
inline const ActivityType kFee = "FEE";
inline const ActivityType kTax = "TAX";
// A stock split entered by hand ("Aktiensplit"): Amount new shares for Price old ones from its
// date on (split.h).
inline const ActivityType kSplit = "SPLIT";

// One transaction of a portfolio. ConvertedPrice, Fee and Taxes exist as columns only where the
// program's activities table describes them; the lean program neither writes nor reads them.
struct Activity {
    std::uint64_t ID = 0;
    std::uint64_t PortfolioID = 0;
    std::string Stock;
    ActivityType Type;
    double Amount = 0;
    double Price = 0;
    double ConvertedPrice = 0;
    double Fee = 0;
    double Taxes = 0;
    std::string Currency;
    // Currency is the portfolio's base currency put in because the quote service could not name
    // the symbol's trading currency when the row was saved: a guess the lists point out until
    // the user names the currency or a later save finds it.
    bool CurrencyEstimated = false;
    platform::Time Date;
    std::string Note;
    platform::Time CreatedAt;
    platform::Time UpdatedAt;
    std::optional<platform::Time> DeletedAt;
};

// One page of a portfolio's history: its live activities filtered by exact symbol and type
// where given, newest first.
struct ActivityPage {
    std::vector<Activity> rows;
    std::uint64_t matching = 0;  // activities that pass the filter
    std::uint64_t page = 1;      // the page shown, within 1..pages
    std::uint64_t pages = 1;     // at least 1, also when nothing matches
    // The symbols and types of all the portfolio's live activities, ascending, each once.
    std::vector<std::string> stocks, types;
    // What the split book of the page's rows counts of all the portfolio's live activities.
    SplitBasis splitBasis;
};

}  // namespace model
