/*
 * Leaves the conversion to storedPrice and logs only when the currency came back changed, so the
 * reported code is copied before the move.
 */
#include "internal/handler/pence_rule.h"

#include "internal/platform/log.h"

namespace handler {

StoredPrice recordedPrice(double price, std::string currency) {
    std::string reported = currency;
    StoredPrice stored = storedPrice(price, std::move(currency));
    if (stored.currency != reported)
        platform::logLine("Converted {} price {:.2f} to {} price {:.2f}", reported,
                          stored.price * 100, stored.currency, stored.price);
    return stored;
}

}  // namespace handler
