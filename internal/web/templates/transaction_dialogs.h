#pragma once
// The add, edit and delete dialogs of a portfolio page and the page script that fills them from
// the clicked row. Both programs' portfolio pages end with them.
#include <cstdint>
#include <string>

#include "internal/platform/html.h"

namespace templates {

// The three dialogs, posting to the transaction handlers with the portfolio's id, and the page
// scripts. `baseCurrency` labels the price fields. `returnTo`, when not empty, is the page the
// handlers lead back to instead of the portfolio page (the transaction history).
// `feeAndTaxes`: the add and edit dialogs have the optional fields "Gebühren" and "Steuern" (the
// program's activities keep them).
html::Writer& writeTransactionDialogs(html::Writer& w, std::uint64_t portfolioId,
                                      std::string_view baseCurrency, std::string_view returnTo,
                                      bool feeAndTaxes);

}  // namespace templates
