#pragma once
// The import's plan: what a transaction file becomes before anything is stored. The currency of
// every symbol whose rows name none (carried by the confirm, else asked of the quote service,
// bounded per request), the symbols of rows that name an ISIN or WKN only, each row as it will
// be stored (the pence rule and the fee columns of the program applied) and whether it is
// already stored, and the text the preview carries to its confirm.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/csv/activity_file.h"
#include "internal/model/activity.h"
#include "internal/service/pence_rule.h"
#include "internal/service/stock_currency.h"

namespace service {

// The symbols one preview or confirm asks the quote service about; the rest of a file that names
// more without a currency take the base currency, so that a small file of many made-up symbols
// cannot make one request into thousands.
inline constexpr std::size_t kMaxCurrencyLookups = 200;
// The distinct ISINs one file may have searched; rows of further ones are skipped.
inline constexpr std::size_t kMaxIsinLookups = 200;

// A security the file names by ISIN or WKN only, with the symbol found for it (editable in the
// preview); rows of one without a symbol are skipped.
struct ImportIsin {
    std::string isin;
    std::string name;
    std::string symbol;
    bool found = false;
};

// The currency of every symbol whose rows name none: what the preview showed (carried by the
// confirm), else the quote service's answer, asked once per symbol and side by side for the
// first kMaxCurrencyLookups of them; the portfolio's base currency where it cannot tell and
// beyond those. Rows that name their security by ISIN or WKN only get the symbol the user
// confirmed, else the first one the quote service's search finds, in the same batch of requests.
struct SymbolCurrencies {
    std::map<std::string, std::string> bySymbol;
    // Symbols whose rows get the base currency for want of an answer, marked as a guess: the
    // service failed or named no known code (fallbackStocks), it does not know the symbol
    // (unknownStocks: a delisted stock's rows are real history and stay importable), or it was
    // not asked (beyond kMaxCurrencyLookups).
    std::set<std::string> estimated;
    std::vector<std::string> fallbackStocks;  // shown in the base currency, the service silent
    std::vector<std::string> unknownStocks;   // shown in the base currency, unknown to it
    std::vector<ImportIsin> isins;
    std::size_t unasked = 0;  // symbols beyond kMaxCurrencyLookups

    // The currency of a symbol from the quote service's answer, else the base currency, marked.
    void take(const std::string& stock, const platform::Result<std::string>& reported,
              const std::string& baseCurrency);
    // The list the preview carries to its confirm, guesses marked (csv::writeCurrencyList).
    std::string carriedList() const;
};

// Gives the rows of `file` their symbols and the currencies they lack; rows of ISINs without a
// symbol are skipped (and counted in file.skippedRows). `carried` is the confirm's list of
// currencies (csv::readCurrencyList), `carriedIsins` its symbol for each ISIN.
SymbolCurrencies symbolCurrencies(ChartCurrencyReader read, csv::ImportFile& file,
                                  const std::string& carried,
                                  const std::map<std::string, std::string>& carriedIsins,
                                  const std::string& baseCurrency);

// A line of the file as the preview lists it.
struct ImportRow {
    enum class Status { New, Duplicate, Error };
    std::size_t line = 0;
    Status status = Status::New;
    model::Activity activity;  // as it will be stored (New and Duplicate)
    std::string error;         // (Error)
};

// What the program stores of a file's rows: its pence rule, and whether it keeps fee and taxes.
struct StoragePolicy {
    PenceRule penceRule;
    bool keepsFeeAndTaxes;
};

struct PlannedRows {
    std::vector<ImportRow> rows;
    std::size_t newRows = 0, duplicateRows = 0, errorRows = 0;
    bool lookedUpCurrencies = false;  // some row's currency came from the lookups
    bool showFeeAndTaxes = false;     // kept, and the file has them
    bool feeAndTaxesDropped = false;  // the file has them; this program keeps none
};

// The rows of the file as they will be stored into portfolio `portfolioId`, each new, already
// stored (the same date, type, symbol, amount and price as one of `stored`) or in error.
PlannedRows planRows(StoragePolicy policy, std::uint64_t portfolioId, const csv::ImportFile& file,
                     const SymbolCurrencies& currencies,
                     const std::vector<model::Activity>& stored);

// The rows a confirm stores: the new ones, and the duplicates too when asked to.
std::vector<model::Activity> acceptedRows(const std::vector<ImportRow>& rows,
                                          bool importDuplicates);

// A text carried through a form field unchanged: browsers send every line break of a field as
// CRLF, so the line breaks (and the escape character) travel as %0D, %0A and %25.
std::string encodeLineBreaks(std::string_view text);
std::string decodeLineBreaks(std::string_view text);

}  // namespace service
