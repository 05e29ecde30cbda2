#pragma once
// Prices quoted in pence. The quote service spells pence sterling "GBp"; every calculation reads
// such a figure in pounds ("GBP", a hundredth of the price). Only this exact spelling means
// pence; no other minor unit is treated so.
#include <string>

#include "internal/model/activity.h"

namespace model {

// An activity's currency and price with pence turned into pounds; the amount, fee and taxes are
// never divided.
struct PricedActivity {
    std::string currency;
    double price;
};
PricedActivity inPounds(const Activity& activity);

}  // namespace model
