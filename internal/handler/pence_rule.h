#pragma once
// What the record, edit and import handlers store for the trading currency that the quote
// service (or an imported file) reported. The programs differ here: app stores prices quoted in
// pence ("GBp") in pounds, app-lean stores them as reported (edition/full/pence_rule.cpp /
// edition/lean/pence_rule.cpp).
#include <string>

namespace handler {

struct StoredPrice {
    double price = 0;
    std::string currency;
};

// A money figure of a new transaction (its price, fee or taxes) as stored for the reported
// currency.
StoredPrice storedPrice(double price, std::string currency);
// A new transaction's price as storedPrice gives it, with the log line of a conversion.
StoredPrice recordedPrice(double price, std::string currency);
// A changed transaction: the submitted price, which the edit dialog shows as stored.
StoredPrice editedPrice(double price, std::string currency);

}  // namespace handler
