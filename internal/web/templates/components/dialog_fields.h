#pragma once
// What the transaction dialogs do while they are filled in, on every page that carries them:
//   - choosing "Dividende" relabels the amount "Betrag" and sends price 1 with the price field
//     hidden, so that a dividend's total in the lists is the amount the calculation counts;
//   - once a symbol is entered, the price field says in which currency the server will read
//     the price: the symbol's trading currency as the server detects it
//     ("/api/stock-currency"), "Pence (GBp)" for a stock quoted in pence (pounds in a form
//     with the attribute data-pence-in-pounds), or the portfolio's base currency when the
//     symbol is unknown.
//   - the field "Währung" (`currency`) is filled with that trading currency once the symbol is
//     entered and may be changed; a currency in it is stored as given. Left empty (the service
//     could not be asked), the server asks itself and, failing that, stores the base currency
//     marked "Währung geschätzt". A symbol the service does not know is said at once.
// A dialog form opts in with the attribute data-transaction-form; its parts are found by
// data-role: "type", "stock", "amount-label", "price-group", "price", "price-currency" (the
// suffix, optional), "price-hint", "currency-group", "currency", "currency-hint", and
// "portfolio" (a portfolio selection whose options carry data-currency) or the form's own
// data-base-currency.
#include <string_view>

#include "internal/platform/html.h"

namespace components {

// The script and the list of currencies the field offers; written once per page, after the
// dialogs.
html::Writer& writeDialogFieldsScript(html::Writer& w);

// The field "Währung" of a transaction dialog, with the element id `id`.
html::Writer& writeCurrencyField(html::Writer& w, std::string_view id);

}  // namespace components
