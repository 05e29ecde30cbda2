/*
 * Applies the pence rule to an activity's price: 250 GBp becomes 2.5 GBP.
 */
#include "internal/model/pence.h"

namespace model {

PricedActivity inPounds(const Activity& activity) {
    Money price = inPounds(activity.Price, activity.Currency);
    return {std::move(price.currency), price.amount};
}

}  // namespace model
