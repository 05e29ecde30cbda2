#pragma once
// The computed records of a portfolio view. Nothing stores them: the calculator fills them from
// the activities on every view and the page prints them. Every money field is in the portfolio's
// base currency and unrounded; rounding happens only when a figure is printed.
#include <string>

#include "internal/platform/time.h"

namespace model {

// One stock of one portfolio. The comments name the key each field carries when serialised.
struct Position {
    std::string Stock;            // "stock": the symbol as stored, the grouping key
    double Shares = 0;            // "shares": bought minus sold, negative when oversold
    double AverageCostPrice = 0;  // "average_cost_price": 0 while no shares are held
    double TotalCostBasis = 0;    // "total_cost_basis": fees and taxes of purchases included
    double CurrentPrice = 0;      // "current_price"
    double CurrentValue = 0;      // "current_value": CurrentPrice times Shares
    double UnrealizedPL = 0;      // "unrealized_pl"
    double UnrealizedPLPct = 0;   // "unrealized_pl_pct"
    std::string Currency;         // "currency": of the latest purchase, empty without one
    std::string BaseCurrency;     // "base_currency": chooses the money format
    platform::Time LastUpdated;   // "last_updated"
    double TotalDividends = 0;    // "total_dividends": dividends minus fee and tax activities
    double TotalBought = 0;       // "total_bought"
    double TotalSold = 0;         // "total_sold": only the sales that were counted
    double RealizedPL = 0;        // "realized_pl"

    // Any money amount in the style of BaseCurrency: "€-5.00", "$1.00", "£1.00", "1.00 CHF",
    // otherwise the amount, a blank and the code. Codes are compared exactly (upper case).
    std::string FormatCurrency(double value) const;
    // Whole share counts without decimals, fractional ones with four.
    std::string FormatShares() const;
    // UnrealizedPLPct with two decimals; only a strictly positive value gets a plus sign.
    std::string FormatPercentage() const;
    // No tolerance: a tiny remainder after selling fractional shares still counts as open.
    bool IsOpen() const;
    // "text-green", "text-red" or, for exactly zero, "text-muted".
    std::string GetUnrealizedPLColor() const;
};

// The totals of one portfolio view.
struct PositionSummary {
    double TotalValue = 0;         // "total_value"
    double TotalCostBasis = 0;     // "total_cost_basis"
    double TotalUnrealizedPL = 0;  // "total_unrealized_pl"
    double TotalRealizedPL = 0;    // "total_realized_pl"
    double TotalDividends = 0;     // "total_dividends"
    double TotalReturn = 0;        // "total_return": unrealised + realised + dividends
    double TotalReturnPct = 0;     // "total_return_pct": 0 when the cost basis is not positive
    std::string Currency;          // "currency": the portfolio's base currency
    platform::Time LastUpdated;    // "last_updated"
};

}  // namespace model
