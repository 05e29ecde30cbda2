#pragma once
// What the record, edit and import handlers store for the trading currency that the quote
// service (or an imported file) reported. The programs differ here, by their edition's rule:
// app stores prices quoted in pence ("GBp") in pounds, app-lean stores them as reported.
#include <string>

namespace service {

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
// The price of a new transaction of `type`: a purchase's or sale's price per share as
// storedPrice gives it; the price of a dividend, fee or tax (the unit of its amount, which is
// money in the stored currency) and of a split (its count of old shares) is no price in pence
// and stays as entered, only the currency follows.
StoredPrice storedPriceFor(PenceRule rule, const std::string& type, double price,
                           std::string currency);
// storedPriceFor, with the log line of a conversion.
StoredPrice recordedPrice(PenceRule rule, const std::string& type, double price,
                          std::string currency);
// A changed transaction: the submitted price, which the edit dialog shows as stored.
StoredPrice editedPrice(PenceRule rule, double price, std::string currency);
// Whether editedPrice takes the price of a symbol quoted in pence in pounds, so that the edit
// dialog names pounds for it.
constexpr bool editsPenceInPounds(PenceRule rule) {
    return rule == PenceRule::StoreInPounds;
}

}  // namespace service
