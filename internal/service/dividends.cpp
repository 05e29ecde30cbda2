/*
 * Sorts money into month tables by numbering the months, so that the slot of a day is a
 * subtraction. compute() builds the figures of one portfolio from its bookings and its stocks'
 * payments; addConverted() adds such results into one total at a rate. Both end with the same sort
 * of the holdings.
 */
#include "internal/service/dividends.h"

#include <algorithm>

#include "internal/platform/time.h"

namespace service::dividends {

namespace {

constexpr int kReceivedMonths = 24;
constexpr int kExpectedMonths = 12;

// Months counted from year 0, so that adding months is adding numbers.
int monthIndex(Day day) {
    const auto d = platform::civilFromDays(day);
    return d.year * 12 + (d.month - 1);
}

// The inverse of monthIndex(): January 2024 is 2024 * 12 + 0 = 24288, which divides back into year
// 2024, remainder 0, month 1.
Month monthAt(int index) {
    return Month{.year = index / 12, .month = index % 12 + 1, .amount = 0};
}

void sortByExpected(std::vector<HoldingYield>& holdings) {
    std::stable_sort(
        holdings.begin(), holdings.end(), [](const HoldingYield& a, const HoldingYield& b) {
            // Equal amounts fall back to the stock's name. In a total, the same stock of two
            // portfolios may tie on both, and then the order of adding decides.
            return a.expected != b.expected ? a.expected > b.expected : a.stock < b.stock;
        });
}

}  // namespace

Day lastYearFrom(Day today) {
    // For a day in March 2025 the index is 24302; less 11 it is 24291, which is April 2024, so the
    // window opens on 1 April 2024.
    const Month m = monthAt(monthIndex(today) - (kExpectedMonths - 1));
    return platform::daysFromCivil(m.year, m.month, 1);
}

Dividends compute(const Input& input) {
    Dividends out;
    const int current = monthIndex(input.today);

    const int firstReceived = current - (kReceivedMonths - 1);
    for (int i = firstReceived; i <= current; ++i) out.received.push_back(monthAt(i));
    for (const Booked& b : input.booked) {
        // Besides leaving out future bookings, this keeps the slot below within the table: with
        // the check on firstReceived it runs from 0 to 23.
        if (b.day > input.today) continue;
        const int i = monthIndex(b.day);
        if (i < firstReceived) continue;
        out.received[i - firstReceived].amount += b.amount;
        out.receivedTotal += b.amount;
    }

    for (int i = current + 1; i <= current + kExpectedMonths; ++i)
        out.expected.push_back(monthAt(i));
    const Day from = lastYearFrom(input.today);
    for (const Holding& h : input.holdings) {
        if (!(h.shares > 0)) continue;
        HoldingYield y;
        y.stock = h.stock;
        y.shares = h.shares;
        for (const Payment& p : h.payments) {
            // The window is what keeps the slot below in range: a payment eleven months before the
            // current month gets slot 0, one of the current month slot 11.
            if (p.day < from || p.day > input.today) continue;
            // Paid again a year later: twelve months on, which lands after the current month.
            const double amount = p.perShare * h.shares;
            out.expected[monthIndex(p.day) + 12 - (current + 1)].amount += amount;
            out.expectedTotal += amount;
            y.lastYearPerShare += p.perShare;
            y.expected += amount;
            ++y.payments;
        }
        if (h.averageCost > 0) y.yieldOnCost = y.lastYearPerShare / h.averageCost;
        if (h.currentPrice > 0) y.currentYield = y.lastYearPerShare / h.currentPrice;
        out.holdings.push_back(std::move(y));
    }
    sortByExpected(out.holdings);
    return out;
}

void addConverted(Dividends& total, const Dividends& part, double rate,
                  const std::string& portfolio) {
    // The first part lends an empty total its months only. The amounts are cleared because the
    // loops below add that part too, converted; without this it would count twice, once at the
    // wrong rate.
    if (total.received.empty()) {
        total.received = part.received;
        total.expected = part.expected;
        for (auto& m : total.received) m.amount = 0;
        for (auto& m : total.expected) m.amount = 0;
    }
    // Months are matched by position, not by year and month, hence the need for the same today.
    for (std::size_t i = 0; i < total.received.size() && i < part.received.size(); ++i)
        total.received[i].amount += part.received[i].amount * rate;
    for (std::size_t i = 0; i < total.expected.size() && i < part.expected.size(); ++i)
        total.expected[i].amount += part.expected[i].amount * rate;
    total.receivedTotal += part.receivedTotal * rate;
    total.expectedTotal += part.expectedTotal * rate;
    for (HoldingYield y : part.holdings) {
        // Yields are fractions and stay as they are; the money figures change currency.
        y.lastYearPerShare *= rate;
        y.expected *= rate;
        y.portfolio = portfolio;
        total.holdings.push_back(std::move(y));
    }
    sortByExpected(total.holdings);
}

}  // namespace service::dividends
