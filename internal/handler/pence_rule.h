#pragma once
// What the record and edit handlers store for the trading currency that the quote service
// reported. The programs differ here: app stores prices quoted in pence ("GBp") in pounds,
// app-lean stores them as reported (pence_rule_full.cpp / pence_rule_lean.cpp).
#include <string>

namespace handler {

struct StoredPrice {
    double price = 0;
    std::string currency;
};

// A new transaction: the entered price in the reported currency.
StoredPrice recordedPrice(double price, std::string currency);
// A changed transaction: the submitted price, which the edit dialog shows as stored.
StoredPrice editedPrice(double price, std::string currency);

}  // namespace handler
