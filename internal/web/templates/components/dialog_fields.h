#pragma once
// What the transaction dialogs do while they are filled in, on every page that carries them:
//   - choosing "Dividende" relabels the amount "Betrag" and sends price 1 with the price field
//     hidden, so that a dividend's total in the lists is the amount the calculation counts;
//   - once a symbol is entered, the price field says in which currency the server will read
//     the price: the symbol's trading currency as the server detects it
//     ("/api/stock-currency"), "Pence (GBp)" for a stock quoted in pence, or the portfolio's
//     base currency when the symbol is unknown.
// A dialog form opts in with the attribute data-transaction-form; its parts are found by
// data-role: "type", "stock", "amount-label", "price-group", "price", "price-currency" (the
// suffix, optional), "price-hint", and "portfolio" (a portfolio selection whose options carry
// data-currency) or the form's own data-base-currency.
#include "internal/platform/html.h"

namespace components {

// The script; written once per page, after the dialogs.
html::Writer& writeDialogFieldsScript(html::Writer& w);

}  // namespace components
