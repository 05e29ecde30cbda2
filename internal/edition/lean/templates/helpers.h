#pragma once
// The lean program's portfolio page helpers: conversions at today's rate only, and the small
// summary the page computes from the activities itself.
#include <string>
#include <vector>

#include "internal/model/activity.h"

namespace templates::lean {

// Empty for an activity in the base currency; else "%.2f %s" of Price at today's rate, or
// "Umrechnungsfehler".
std::string getConvertedPrice(const model::Activity& activity,
                              const std::string& portfolioBaseCurrency);
// The same for Amount × Price.
std::string getConvertedTotal(const model::Activity& activity,
                              const std::string& portfolioBaseCurrency);
// Amount × Price summed over the purchases, converted where the currency differs; a purchase
// whose conversion fails counts unconverted.
double calculateTotalInvestedInBaseCurrency(const std::vector<model::Activity>& activities,
                                            const std::string& baseCurrency);
// "%.2f %s" of that total, followed by " (umgerechnet)" when a purchase is in another currency.
std::string formatTotalInvestedWithConversion(const std::vector<model::Activity>& activities,
                                              const std::string& baseCurrency);
// The latest purchase date as day.month.year, or "Keine Käufe".
std::string getLastBuyDate(const std::vector<model::Activity>& activities);

}  // namespace templates::lean
