#pragma once
// The add, edit and delete dialogs of a portfolio page and the page script that fills them from
// the clicked row. Both programs' portfolio pages end with them.
#include <cstdint>
#include <string>

#include "internal/platform/html.h"

namespace templates {

// What the program's add and edit dialogs ask for and how their prices are read.
struct TransactionForms {
    // The optional fields "Gebühren" and "Steuern" (the program's activities keep them).
    bool feeAndTaxes = false;
    // The edit handler takes the price of a symbol quoted in pence in pounds, as it is stored
    // and as the dialog is filled, so the edit dialog names pounds for such a symbol.
    bool editsPenceInPounds = false;
};

// The three dialogs, posting to the transaction handlers with the portfolio's id, and the page
// scripts. `baseCurrency` labels the price fields. `returnTo`, when not empty, is the page the
// handlers lead back to instead of the portfolio page (the transaction history).
html::Writer& writeTransactionDialogs(html::Writer& w, std::uint64_t portfolioId,
                                      std::string_view baseCurrency, std::string_view returnTo,
                                      TransactionForms forms);

}  // namespace templates
