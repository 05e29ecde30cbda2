#pragma once
// What the record, edit and import handlers store for the trading currency that the quote
// service (or an imported file) reported. The programs differ here, by their edition's rule:
// app stores prices quoted in pence ("GBp") in pounds, app-lean stores them as reported.
#include <string>

namespace handler {

enum class PenceRule {
    // A price in pence is stored in pounds, with "GBP".
    StoreInPounds,
    // Every price is stored as reported; the calculator converts pence when it reads such rows.
    StoreAsReported,
};

struct StoredPrice {
    double price = 0;
    std::string currency;
};

// A money figure of a new transaction (its price, fee or taxes) as stored for the reported
// currency.
StoredPrice storedPrice(PenceRule rule, double price, std::string currency);
// A new transaction's price as storedPrice gives it, with the log line of a conversion.
StoredPrice recordedPrice(PenceRule rule, double price, std::string currency);
// A changed transaction: the submitted price, which the edit dialog shows as stored.
StoredPrice editedPrice(PenceRule rule, double price, std::string currency);

}  // namespace handler
