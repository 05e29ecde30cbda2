#include "internal/handler/pence_rule.h"

namespace handler {

// The lean program keeps the quote service's currency and the entered price as they are; the
// full program's calculator applies the pence rule when it reads such rows.
StoredPrice storedPrice(double price, std::string currency) {
    return {price, std::move(currency)};
}

StoredPrice editedPrice(double price, std::string currency) {
    return {price, std::move(currency)};
}

}  // namespace handler
