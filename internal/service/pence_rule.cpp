/*
 * Settles the price and currency stored for a transaction, keeping no state between calls. A new
 * transaction passes from recordedPrice to storedPriceFor, which picks by type between
 * storedPrice, where the amount may be converted, and editedPrice, where only the currency may
 * change. A changed transaction needs editedPrice alone.
 */
#include "internal/service/pence_rule.h"

#include "internal/model/activity.h"
#include "internal/model/pence.h"
#include "internal/platform/log.h"

namespace service {

StoredPrice storedPrice(PenceRule rule, double price, std::string currency) {
    if (rule == PenceRule::StoreAsReported) return {price, std::move(currency)};
    model::Money stored = model::inPounds(price, std::move(currency));
    return {stored.amount, std::move(stored.currency)};
}

namespace {

bool keepsEnteredPrice(const std::string& type) {
    return type == model::kDividend || type == model::kFee || type == model::kTax ||
           type == model::kSplit;
}

}  // namespace

StoredPrice storedPriceFor(PenceRule rule, const std::string& type, double price,
                           std::string currency) {
    // editedPrice relabels without dividing: under StoreInPounds a split entered as 2 with a pence
    // currency stays 2, now with pounds.
    if (keepsEnteredPrice(type)) return editedPrice(rule, price, std::move(currency));
    return storedPrice(rule, price, std::move(currency));
}

StoredPrice recordedPrice(PenceRule rule, const std::string& type, double price,
                          std::string currency) {
    // Copied before the move below, since the check and the log line still need the reported code.
    std::string reported = currency;
    StoredPrice stored = storedPriceFor(rule, type, price, std::move(currency));
    // Entered prices can change currency too, but their number was not converted. Times 100
    // restores the reported figure: 2.50 stored logs as 250.00.
    if (!keepsEnteredPrice(type) && stored.currency != reported)
        platform::logLine("Converted {} price {:.2f} to {} price {:.2f}", reported,
                          stored.price * 100, stored.currency, stored.price);
    return stored;
}

StoredPrice editedPrice(PenceRule rule, double price, std::string currency) {
    // The edit dialog is filled with the stored price, which for such a symbol is already in
    // pounds; dividing again would shrink the price a hundredfold on every save.
    if (editsPenceInPounds(rule) && model::isPence(currency))
        return {price, std::string(model::kPoundSterling)};
    return {price, std::move(currency)};
}

}  // namespace service
