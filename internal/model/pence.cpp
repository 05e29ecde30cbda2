#include "internal/model/pence.h"

namespace model {

PricedActivity inPounds(const Activity& activity) {
    if (activity.Currency == "GBp") return {"GBP", activity.Price / 100};
    return {activity.Currency, activity.Price};
}

}  // namespace model
