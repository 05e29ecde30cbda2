#include "internal/handler/pence_rule.h"
#include "internal/platform/log.h"

namespace handler {

StoredPrice recordedPrice(double price, std::string currency) {
    // Only this exact spelling means pence; no other minor unit is treated so.
    if (currency != "GBp") return {price, std::move(currency)};
    double pounds = price / 100;
    platform::logLine("Converted GBp price {:.2f} to GBP price {:.2f}", pounds * 100, pounds);
    return {pounds, "GBP"};
}

StoredPrice editedPrice(double price, std::string currency) {
    // The edit dialog is filled with the stored price, which for such a symbol is already in
    // pounds; dividing again would shrink the price a hundredfold on every save.
    if (currency == "GBp") return {price, "GBP"};
    return {price, std::move(currency)};
}

}  // namespace handler
