/*
 * Counts the open shares of each address under one mutex; every successful take needs one
 * giveBack.
 */
#include "internal/platform/address_shares.h"

namespace http {

bool AddressShares::take(std::string_view address) {
    std::lock_guard lock(mutex_);
    auto [it, added] = open_.try_emplace(std::string(address), 0);
    if (it->second >= perAddress_) {
        // With a limit of zero, the entry just added would otherwise stay behind at 0.
        if (added) open_.erase(it);
        return false;
    }
    ++it->second;
    return true;
}

void AddressShares::giveBack(std::string_view address) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(std::string(address));
    if (it == open_.end()) return;
    // Dropping entries at zero limits the map to addresses that hold shares.
    if (--it->second == 0) open_.erase(it);
}

}  // namespace http
