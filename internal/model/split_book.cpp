/*
 * Merges reported and hand-entered splits into one list per stock and restates trades in today's
 * shares. Activities are first reduced to a basis of manual splits and first trade days, and both
 * constructors end in the one that takes this basis. The lists are built once, in ascending day
 * order, and the const lookups only read them. Factors are worked out per call from the activity's
 * day, so an activity must be passed as stored: counting one twice would apply its splits twice.
 */
#include "internal/model/split_book.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace model {

namespace {

bool isTrade(const Activity& a) {
    return a.Type == kBuy || a.Type == kSell;
}

}  // namespace

std::int64_t activityDay(const Activity& a) {
    const auto d = platform::civil(a.Date).date;
    return platform::daysFromCivil(d.year, d.month, d.day);
}

std::optional<Split> manualSplit(const Activity& a) {
    if (a.Type != kSplit) return std::nullopt;
    // The negated comparisons also catch NaN, so a split's ratio never divides by zero.
    if (!(a.Amount > 0) || !(a.Price > 0) || !std::isfinite(a.Amount) || !std::isfinite(a.Price))
        return std::nullopt;
    return Split{
        .day = activityDay(a), .numerator = a.Amount, .denominator = a.Price, .manual = true};
}

double splitFactorAfter(const std::vector<Split>& splits, std::int64_t day) {
    double factor = 1;
    for (const Split& s : splits)
        if (s.day > day) factor *= s.ratio();
    return factor;
}

void addToSplitBasis(SplitBasis& basis, const Activity& a) {
    if (auto s = manualSplit(a)) {
        basis.manual.push_back({.id = a.ID, .stock = a.Stock, .split = *s});
        return;
    }
    // A split entry with an unusable ratio also gets here and is dropped, as it is no trade.
    if (!isTrade(a)) return;
    const std::int64_t day = activityDay(a);
    auto it = basis.firstTrade.find(a.Stock);
    if (it == basis.firstTrade.end())
        basis.firstTrade.emplace(a.Stock, day);
    else
        it->second = std::min(it->second, day);
}

namespace {

SplitBasis basisOf(const std::vector<Activity>& activities) {
    SplitBasis basis;
    for (const Activity& a : activities) addToSplitBasis(basis, a);
    return basis;
}

}  // namespace

SplitBook::SplitBook(const std::vector<Activity>& activities, const Reported& reported)
    : SplitBook(basisOf(activities), reported) {}

SplitBook::SplitBook(const SplitBasis& basis, const Reported& reported)
    : firstTrade_(basis.firstTrade) {
    // Keying by day keeps one split per stock and day and yields the ascending order that splitsOf
    // promises.
    std::map<std::string, std::map<std::int64_t, Split>> byDay;
    for (const auto& [stock, splits] : reported) {
        if (!splits) continue;
        for (const Split& s : *splits) byDay[stock].insert_or_assign(s.day, s);
    }
    // Entered by hand, a split replaces the service's of its day; two entered for one day count
    // as the later entry.
    std::vector<const SplitBasis::Manual*> manual;
    for (const auto& m : basis.manual) manual.push_back(&m);
    // Ascending ids let the later entry overwrite the earlier one below. The pointers refer into
    // basis, which outlives this constructor.
    std::ranges::stable_sort(manual, {}, &SplitBasis::Manual::id);
    for (const auto* m : manual) byDay[m->stock].insert_or_assign(m->split.day, m->split);
    for (auto& [stock, days] : byDay) {
        auto& list = splits_[stock];
        for (auto& [day, s] : days) list.push_back(s);
    }
}

double SplitBook::factor(const Activity& a) const {
    auto it = splits_.find(a.Stock);
    if (it == splits_.end()) return 1;
    return splitFactorAfter(it->second, activityDay(a));
}

Activity SplitBook::counted(const Activity& a) const {
    if (!isTrade(a)) return a;
    const double f = factor(a);
    if (f == 1) return a;
    Activity out = a;
    // 10 shares at 50 with factor 10 become 100 at 5; the product stays 500.
    out.Amount = a.Amount * f;
    out.Price = a.Price / f;
    return out;
}

const std::vector<Split>& SplitBook::splitsOf(const std::string& stock) const {
    // Static, so the returned reference stays valid for a stock without splits.
    static const std::vector<Split> none;
    auto it = splits_.find(stock);
    return it == splits_.end() ? none : it->second;
}

std::vector<Split> SplitBook::applied(const std::string& stock) const {
    std::vector<Split> out;
    auto first = firstTrade_.find(stock);
    // A stock without a purchase or sale, say with dividends only, has nothing a split could
    // change.
    if (first == firstTrade_.end()) return out;
    for (const Split& s : splitsOf(stock))
        if (s.day > first->second) out.push_back(s);
    return out;
}

std::map<std::string, std::vector<Split>> SplitBook::allApplied() const {
    std::map<std::string, std::vector<Split>> out;
    for (const auto& [stock, day] : firstTrade_) {
        auto list = applied(stock);
        if (!list.empty()) out.emplace(stock, std::move(list));
    }
    return out;
}

std::string sharesWithSplitText(double stored, double counted) {
    auto shares = [](double v) {
        if (v == std::floor(v) && std::abs(v) < 1e15) return fmt::format("{:.0f}", v);
        return fmt::format("{:.4f}", v);
    };
    // Exact comparison works for unsplit trades, since counted() returns their amount untouched.
    if (stored == counted) return shares(stored);
    return shares(stored) + " → " + shares(counted) + " nach Split";
}

}  // namespace model
