#pragma once
// A portfolio's dividends: what came in per month over the last two years, what its holdings of
// today can be expected to pay over the next twelve months, and the yield of each holding. Pure:
// the view gathers the dividend payments of each stock and converts every figure into the base
// currency first, so each figure here can be checked against a hand-computed table.
//
// The estimate assumes that each stock pays again what it paid over the last twelve months, on
// the same day a year later, for every share held today. "The last twelve months" are the eleven
// whole months before the current one and the current month up to today, so that each expected
// payment falls into one of the twelve months after the current one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace service::dividends {

using Day = std::int64_t;  // calendar days since 1970-01-01

struct Month {
    int year = 0;
    int month = 0;  // 1..12
    double amount = 0;
};

// One payment of a stock: the day it was paid and what it paid per share, in the base currency.
struct Payment {
    Day day = 0;
    double perShare = 0;
};

// A stock held today, its figures in the base currency.
struct Holding {
    std::string stock;
    double shares = 0;
    double averageCost = 0;         // per share
    double currentPrice = 0;        // per share; 0 when unknown
    std::vector<Payment> payments;  // any dates; those outside the last twelve months are ignored
};

// Money booked by the portfolio itself: a dividend (positive), a fee or tax activity (negative).
struct Booked {
    Day day = 0;
    double amount = 0;
};

struct Input {
    Day today = 0;
    std::vector<Booked> booked;
    std::vector<Holding> holdings;
};

struct HoldingYield {
    std::string stock;
    std::string portfolio;  // set where several portfolios are added up
    double shares = 0;
    double lastYearPerShare = 0;         // what one share paid over the last twelve months
    double expected = 0;                 // lastYearPerShare times the shares held
    std::size_t payments = 0;            // the payments counted
    std::optional<double> yieldOnCost;   // a fraction of the average cost; none without a cost
    std::optional<double> currentYield;  // a fraction of the current price; none without a price
};

struct Dividends {
    std::vector<Month> received;  // the 24 months up to and including the current one, oldest first
    std::vector<Month> expected;  // the 12 months after the current one, an estimate
    double receivedTotal = 0;     // over the 24 months
    double expectedTotal = 0;
    std::vector<HoldingYield>
        holdings;  // stocks with shares held, by expected amount, largest first
};

// The first day of the window whose payments are expected to repeat: the first of the month
// eleven months before today's.
Day lastYearFrom(Day today);

Dividends compute(const Input& input);

// Adds `part`, the figures of the portfolio `portfolio`, into `total` with every money figure
// times `rate`: several portfolios in one currency. Both must be computed for the same today.
void addConverted(Dividends& total, const Dividends& part, double rate,
                  const std::string& portfolio);

}  // namespace service::dividends
