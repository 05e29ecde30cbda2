#pragma once
// The currency codes the program stores with a transaction and asks the rate services about:
// the ISO 4217 codes, and "GBp", the pence in which London prices are quoted.
#include <string_view>

namespace util {

// Exactly one of those codes, letter case included ("EUR", "GBp"; not "eur", not "EURO").
bool isKnownCurrency(std::string_view code);

}  // namespace util
