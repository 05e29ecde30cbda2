/*
 * Sums the same holdings four times, each time under another text key, and turns the sums into
 * sorted slices. views() only supplies the keys; grouped() does the work, so a rule changed there
 * holds for each view. Nothing is kept between calls.
 */
#include "internal/service/allocation.h"

#include <algorithm>
#include <functional>
#include <map>

namespace service::allocation {

namespace {

constexpr const char* kUnknown = "Unbekannt";

View grouped(std::string id, std::string title, const std::vector<Holding>& holdings,
             const std::function<std::string(const Holding&)>& key) {
    std::map<std::string, double> sums;
    double total = 0;
    for (const Holding& h : holdings) {
        // The negated test also drops NaN. Whatever passes is positive, so total is above zero
        // whenever there is a slice to divide: values of 60, 40 and -10 give shares of 0.6 and
        // 0.4.
        if (!(h.value > 0)) continue;
        std::string k = key(h);
        sums[k.empty() ? kUnknown : k] += h.value;
        total += h.value;
    }
    View v{.id = std::move(id), .title = std::move(title), .slices = {}};
    for (const auto& [label, value] : sums)
        v.slices.push_back({.label = label, .value = value, .share = value / total});
    // The map hands out its labels in order, and the stable sort keeps that order among equal
    // values.
    std::stable_sort(v.slices.begin(), v.slices.end(),
                     [](const Slice& a, const Slice& b) { return a.value > b.value; });
    return v;
}

}  // namespace

std::string instrumentLabel(const std::string& instrument) {
    static const std::map<std::string, std::string> labels = {
        {"EQUITY", "Aktie"},          {"ETF", "ETF"},
        {"MUTUALFUND", "Fonds"},      {"INDEX", "Index"},
        {"CRYPTOCURRENCY", "Krypto"}, {"CURRENCY", "Währung"},
        {"FUTURE", "Future"},         {"OPTION", "Option"},
        {"BOND", "Anleihe"},
    };
    auto it = labels.find(instrument);
    // An unlisted kind comes back as it is, so an empty one stays empty and lands in the unknown
    // slice.
    return it != labels.end() ? it->second : instrument;
}

std::vector<View> views(const std::vector<Holding>& holdings) {
    return {
        grouped("position", "Positionen", holdings, [](const Holding& h) { return h.stock; }),
        grouped("currency", "Währung", holdings, [](const Holding& h) { return h.currency; }),
        grouped("type", "Wertpapierart", holdings,
                [](const Holding& h) { return instrumentLabel(h.instrument); }),
        grouped("exchange", "Börse", holdings, [](const Holding& h) { return h.exchange; }),
    };
}

}  // namespace service::allocation
