#pragma once
// The trading currency a recorded or edited transaction is stored with: the one the user chose
// in the dialog, else the one the quote service reports, else (the service cannot be asked) the
// portfolio's base currency, marked as a guess. A symbol the service answers it does not know
// is refused instead: a mistyped symbol would otherwise become a position valued at cost.
#include <optional>
#include <string>

#include "internal/platform/http.h"
#include "internal/platform/result.h"
#include "internal/service/stock_currency.h"

namespace handler {

struct TransactionCurrency {
    std::string reported;    // as chosen or reported ("GBp" stays "GBp"; the pence rule follows)
    bool estimated = false;  // the base currency put in for want of an answer
};

// The field `currency` of a transaction form: empty when none was chosen, else a known code
// ("usd" is read as "USD"; "GBp" keeps its spelling). Nothing for a text that is no code.
std::optional<std::string> chosenCurrency(const http::Request& req);

// Asks the quote service once for the symbol. A failure of the kind NotFound means the service
// answered that it does not know the symbol; every other failure of the service gives the base
// currency (with the warning line), marked, unless a currency was chosen.
platform::Result<TransactionCurrency> transactionCurrency(service::ChartCurrencyReader read,
                                                          const std::string& stock,
                                                          const std::string& chosen,
                                                          const std::string& baseCurrency);

// The answer to a refused symbol: "Unbekanntes Wertpapier: <symbol>", 400 for a form.
void answerUnknownSymbol(http::Response& res, const std::string& stock,
                         int status = http::kStatusBadRequest);

}  // namespace handler
