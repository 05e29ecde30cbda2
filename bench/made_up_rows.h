#pragma once
// The made-up activities the storage benchmarks fill their portfolios with: purchases of
// SYM0, SYM1, … on days spread over 2025, with a sale now and then.
#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "internal/model/activity.h"
#include "internal/platform/time.h"

namespace bench {

struct RowShape {
    int symbols;        // SYM0 … SYM<symbols - 1>, one after the other
    int sellEvery;      // each sellEvery-th row is a sale
    int largestAmount;  // amounts run 1 … largestAmount
    const char* currency;
};

// The i-th row of a portfolio; prices run 90 … 109.
inline model::Activity madeUpActivity(std::uint64_t portfolio, int i, const RowShape& shape) {
    model::Activity a;
    a.PortfolioID = portfolio;
    a.Stock = fmt::format("SYM{}", i % shape.symbols);
    a.Type = i % shape.sellEvery == shape.sellEvery - 1 ? "SELL" : "BUY";
    a.Amount = 1 + i % shape.largestAmount;
    a.Price = 90 + i % 20;
    a.Currency = shape.currency;
    a.Date = *platform::midnightUTC({2025, 1 + i % 12, 1 + i % 28});
    return a;
}

}  // namespace bench
