/*
 * Settles a transaction's currency. The form field is checked against the known codes without
 * asking the quote service; the symbol is then looked up, and the choice, the reported currency or
 * the base currency is taken in that order. An unknown symbol goes back as an error, for which
 * answerUnknownSymbol words the refusal.
 */
#include "internal/handler/transaction_currency.h"

#include <algorithm>
#include <cctype>

#include "internal/currency/currency_codes.h"
#include "internal/platform/log.h"

namespace handler {

std::optional<std::string> chosenCurrency(const http::Request& req) {
    std::string text = http::formValue(req, "currency");
    // Tested before upper-casing, which would turn "GBp" into "GBP", a different unit.
    if (text.empty() || util::isKnownCurrency(text)) return text;
    // A code typed in small letters means the code; only "GBp" is spelled with one.
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (util::isKnownCurrency(text)) return text;
    return std::nullopt;
}

platform::Result<TransactionCurrency> transactionCurrency(service::ChartCurrencyReader read,
                                                          const std::string& stock,
                                                          const std::string& chosen,
                                                          const std::string& baseCurrency) {
    auto reported = service::getStockCurrency(read, stock);
    // Comes before the choice is considered, so a chosen currency does not rescue an unknown
    // symbol.
    if (!reported && reported.error().is(platform::ErrorKind::NotFound)) {
        platform::logLine("Warning: Stock {} is unknown to the quote service: {}", stock,
                          reported.error().message);
        return std::unexpected(reported.error());
    }
    if (!chosen.empty()) return TransactionCurrency{chosen, false};
    // A reported code that is not known counts as no answer.
    const bool answered = reported && util::isKnownCurrency(*reported);
    return TransactionCurrency{service::currencyOrBaseCurrency(reported, stock, baseCurrency),
                               !answered};
}

void answerUnknownSymbol(http::Response& res, const std::string& stock, int status) {
    http::errorAnswer(res, status, "Unbekanntes Wertpapier: " + stock);
}

}  // namespace handler
