#pragma once
// How a portfolio's value of today is spread: by position, by trading currency, by kind of
// security and by exchange. Each view is a list of slices for the same donut. Pure: the view
// reads the kind and the exchange from each stock's chart before.
#include <string>
#include <vector>

namespace service::allocation {

// An open position with its value of today in the base currency.
struct Holding {
    std::string stock;
    double value = 0;
    std::string currency;    // the trading currency; empty when unknown
    std::string instrument;  // the quote service's kind ("EQUITY", "ETF"); empty when unknown
    std::string exchange;    // the exchange's name; empty when unknown
};

struct Slice {
    std::string label;
    double value = 0;
    double share = 0;  // of the view's total, a fraction
};

struct View {
    std::string id;             // "position", "currency", "type", "exchange"
    std::string title;          // the button's German text
    std::vector<Slice> slices;  // largest first, equal values by label; only positive values
};

// The four views, in the order of their buttons. A holding without a positive value has no
// slice; one whose grouping is unknown falls into the slice "Unbekannt".
std::vector<View> views(const std::vector<Holding>& holdings);

// The German name of a kind of security as the quote service names it ("EQUITY" → "Aktie").
std::string instrumentLabel(const std::string& instrument);

}  // namespace service::allocation
