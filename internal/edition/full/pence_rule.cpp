#include "internal/handler/pence_rule.h"

namespace handler {

StoredPrice storedPrice(double price, std::string currency) {
    // Only this exact spelling means pence; no other minor unit is treated so.
    if (currency != "GBp") return {price, std::move(currency)};
    return {price / 100, "GBP"};
}

StoredPrice editedPrice(double price, std::string currency) {
    // The edit dialog is filled with the stored price, which for such a symbol is already in
    // pounds; dividing again would shrink the price a hundredfold on every save.
    if (currency == "GBp") return {price, "GBP"};
    return {price, std::move(currency)};
}

}  // namespace handler
