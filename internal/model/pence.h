#pragma once
// The one rule for prices quoted in pence: the quote service (and a transaction file) names
// pence sterling "GBp", in exactly this spelling; no other minor unit is treated so. Wherever a
// figure in pence meets figures in other currencies it is read in pounds ("GBP", a hundredth of
// it).
#include <string>
#include <string_view>

#include "internal/model/activity.h"

namespace model {

inline constexpr std::string_view kPenceSterling = "GBp";
inline constexpr std::string_view kPoundSterling = "GBP";

// An amount with the currency it is in.
struct Money {
    double amount = 0;
    std::string currency;
};

inline bool isPence(std::string_view currency) {
    return currency == kPenceSterling;
}

// `amount` of `currency` in pounds when it is in pence, else as it is.
inline Money inPounds(double amount, std::string currency) {
    if (!isPence(currency)) return {amount, std::move(currency)};
    return {amount / 100, std::string(kPoundSterling)};
}

// An activity's currency and price with pence turned into pounds; the amount, fee and taxes are
// never divided.
struct PricedActivity {
    std::string currency;
    double price;
};
PricedActivity inPounds(const Activity& activity);

}  // namespace model
