/*
 * Prepares a parsed transaction file for storage. symbolCurrencies() comes first: it collects the
 * ISINs and symbols that lack an answer, fills in what the confirm carried, looks up the rest in
 * one batch and writes the symbols into the file's rows. planRows() reads that changed file
 * together with the currencies, converts the prices and marks each row as new, duplicate or in
 * error; acceptedRows() then picks what to store. The line break functions stand apart and work on
 * text alone.
 */
#include "internal/service/import_plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <unordered_set>

#include "internal/currency/currency_codes.h"
#include "internal/platform/text.h"
#include "internal/platform/time.h"

namespace service {

namespace {

// What makes a row the same as a stored one: date, type, symbol, amount and price (the numbers'
// bits, so that a key is the same exactly when the numbers are).
std::string duplicateKey(const model::Activity& a) {
    std::string key = platform::dateText(a.Date);
    key.reserve(key.size() + a.Type.size() + a.Stock.size() + 2 * (1 + sizeof(double)) + 2);
    // The separator keeps neighbouring texts apart; without it, type "AB" with symbol "C" would
    // give the same key as "A" with "BC".
    key.push_back('\x1f');
    key.append(a.Type);
    key.push_back('\x1f');
    key.append(a.Stock);
    // Adding 0.0 turns -0.0 into 0.0. The two are equal as numbers but differ in their bits, so
    // the keys would differ too.
    for (double v : {a.Amount + 0.0, a.Price + 0.0}) {
        key.push_back('\x1f');
        const auto bits = std::bit_cast<std::array<char, sizeof(double)>>(v);
        key.append(bits.data(), bits.size());
    }
    return key;
}

}  // namespace

namespace {

// The ISINs of rows without a symbol, each once and at most kMaxIsinLookups of them: those the
// preview carried keep their symbol, the others are searched.
struct IsinSearch {
    std::map<std::string, std::size_t> index;  // ISIN -> its entry in SymbolCurrencies::isins
    std::vector<std::string> search;
    std::vector<bool> searchNeedsCurrency;  // a row of that ISIN names no currency
};

// Gives each distinct ISIN an entry in out.isins at its first row and puts those without a carried
// answer on the search list. search and searchNeedsCurrency grow together, so one position serves
// both.
IsinSearch isinsToSearch(const csv::ImportFile& file,
                         const std::map<std::string, std::string>& carriedIsins,
                         SymbolCurrencies& out) {
    IsinSearch s;
    for (const auto& line : file.lines) {
        if (!line.row || !line.row->stock.empty()) continue;
        const std::string& isin = line.row->isin;
        // The size before the push is the position the new entry will take.
        auto [it, added] = s.index.try_emplace(isin, out.isins.size());
        if (added) {
            if (out.isins.size() == kMaxIsinLookups) {
                // The index must not keep an ISIN that has no entry, since its number would point
                // past the end of the list. With it gone, assignSymbols() finds nothing and skips
                // the row. Carried ISINs count towards the limit as well.
                s.index.erase(it);
                continue;
            }
            ImportIsin entry{isin, "", "", false};
            if (auto c = carriedIsins.find(isin); c != carriedIsins.end()) {
                entry.symbol = c->second;
                // A carried ISIN with an empty symbol counts as answered: it is not searched
                // again, and its rows are skipped.
                entry.found = !c->second.empty();
            } else {
                s.search.push_back(isin);
                s.searchNeedsCurrency.push_back(false);
            }
            out.isins.push_back(std::move(entry));
        }
        // One row without a currency is enough to set the mark, whichever row of the ISIN it is.
        // An ISIN that gets here and was not carried is on the search list, so the find succeeds.
        if (line.row->currency.empty() && !carriedIsins.contains(isin))
            s.searchNeedsCurrency[std::find(s.search.begin(), s.search.end(), isin) -
                                  s.search.begin()] = true;
    }
    return s;
}

// The symbols whose currency is still to be asked: those of rows without a currency, less the
// ones the preview carried, at most kMaxCurrencyLookups (the rest take the base currency).
std::vector<std::string> symbolsToAsk(const csv::ImportFile& file, const IsinSearch& isins,
                                      const std::string& carried, const std::string& baseCurrency,
                                      SymbolCurrencies& out) {
    std::vector<std::string> ask;
    auto needCurrency = [&](const std::string& stock) {
        if (!out.bySymbol.contains(stock)) {
            // The empty text holds the symbol's place, so that a second row does not ask again; it
            // also marks the currency as still open for the steps below.
            out.bySymbol[stock];
            ask.push_back(stock);
        }
    };
    for (const auto& line : file.lines) {
        if (!line.row || !line.row->currency.empty()) continue;
        if (!line.row->stock.empty()) {
            // Only symbols known by now can be asked for. An ISIN still to be searched has none
            // yet; lookUp() takes its currency from the search's answer.
            needCurrency(line.row->stock);
        } else if (auto it = isins.index.find(line.row->isin);
                   it != isins.index.end() && out.isins[it->second].found) {
            needCurrency(out.isins[it->second].symbol);
        }
    }
    // What the user saw in the preview is what gets stored; a currency named here is no more
    // trusted than one in the file's own currency column.
    for (auto& c : csv::readCurrencyList(carried))
        if (auto it = out.bySymbol.find(c.stock); it != out.bySymbol.end() && it->second.empty()) {
            // Only symbols this file needs are filled, and only while they are open, so the first
            // currency given for a symbol wins. The mark of a guess is carried along with it.
            it->second = std::move(c.currency);
            if (c.estimated) out.estimated.insert(c.stock);
        }
    // Carried symbols leave the list before the limit is applied, so they use up none of it.
    std::erase_if(ask, [&](const std::string& s) { return !out.bySymbol[s].empty(); });
    if (ask.size() > kMaxCurrencyLookups) {
        // With 250 open symbols, the first 200 in the order of the file are asked and unasked is
        // 50. The tail has to get its base currency before the resize cuts it off.
        out.unasked = ask.size() - kMaxCurrencyLookups;
        for (std::size_t i = kMaxCurrencyLookups; i < ask.size(); ++i) {
            out.bySymbol[ask[i]] = baseCurrency;
            out.estimated.insert(ask[i]);
        }
        ask.resize(kMaxCurrencyLookups);
    }
    return ask;
}

// Both kinds of lookup in one batch; the answers go into `out`.
void lookUp(ChartCurrencyReader read, const std::vector<std::string>& ask, const IsinSearch& isins,
            const std::string& baseCurrency, SymbolCurrencies& out) {
    // Without open questions, as when the confirm carried every answer, no lookup is made.
    if (ask.empty() && isins.search.empty()) return;
    ImportLookups answers = getImportLookups(read, ask, isins.search, isins.searchNeedsCurrency);
    // Answers are matched to questions by position, so ask and search must keep their order until
    // here.
    for (std::size_t i = 0; i < ask.size(); ++i)
        out.take(ask[i], answers.currencies[i], baseCurrency);
    for (std::size_t i = 0; i < isins.search.size(); ++i) {
        auto& entry = out.isins[isins.index.at(isins.search[i])];
        const IsinLookup& found = answers.isins[i];
        // The entry keeps found at false, and that is what makes assignSymbols() skip its rows.
        if (!found.symbol) continue;
        entry.symbol = *found.symbol;
        entry.name = found.name;
        entry.found = true;
        // The symbol may have its currency already, because other rows name it directly or another
        // ISIN led to it. That one stays, so a carried currency is not overwritten.
        if (isins.searchNeedsCurrency[i] && !out.bySymbol.contains(entry.symbol))
            out.take(entry.symbol, found.currency, baseCurrency);
    }
}

// The rows get their symbols; rows of ISINs without one are skipped, as the preview says.
void assignSymbols(csv::ImportFile& file, const IsinSearch& isins, const SymbolCurrencies& found) {
    for (auto& line : file.lines) {
        if (!line.row || !line.row->stock.empty()) continue;
        auto it = isins.index.find(line.row->isin);
        if (it != isins.index.end() && found.isins[it->second].found) {
            line.row->stock = found.isins[it->second].symbol;
        } else {
            // Both steps are needed: planRows() leaves out skipped lines, but would list a line
            // that merely has no row as an error.
            line.row.reset();
            line.skipped = true;
            ++file.skippedRows;
        }
    }
}

}  // namespace

SymbolCurrencies symbolCurrencies(ChartCurrencyReader read, csv::ImportFile& file,
                                  const std::string& carried,
                                  const std::map<std::string, std::string>& carriedIsins,
                                  const std::string& baseCurrency) {
    SymbolCurrencies out;
    // Each step builds on the one before: the entries of the carried ISINs supply symbols to ask
    // for, the lookup answers both lists, and the rows can get their symbols only once the search
    // is done.
    IsinSearch isins = isinsToSearch(file, carriedIsins, out);
    std::vector<std::string> ask = symbolsToAsk(file, isins, carried, baseCurrency, out);
    lookUp(read, ask, isins, baseCurrency, out);
    assignSymbols(file, isins, out);
    return out;
}

void SymbolCurrencies::take(const std::string& stock, const platform::Result<std::string>& reported,
                            const std::string& baseCurrency) {
    bySymbol[stock] = currencyOrBaseCurrency(reported, stock, baseCurrency);
    // A known code is the only answer that is not a guess. An answer with an unknown code goes to
    // fallbackStocks, like any failure other than NotFound.
    if (reported && util::isKnownCurrency(*reported)) return;
    estimated.insert(stock);
    if (!reported && reported.error().is(platform::ErrorKind::NotFound))
        unknownStocks.push_back(stock);
    else
        fallbackStocks.push_back(stock);
}

// Symbols beyond the lookup limit are listed too, with the base currency and the mark of a guess,
// so that the confirm stores what the preview showed.
std::string SymbolCurrencies::carriedList() const {
    std::vector<csv::CarriedCurrency> carried;
    carried.reserve(bySymbol.size());
    for (const auto& [stock, currency] : bySymbol)
        carried.push_back({stock, currency, estimated.contains(stock)});
    return csv::writeCurrencyList(carried);
}

PlannedRows planRows(StoragePolicy policy, std::uint64_t portfolioId, const csv::ImportFile& file,
                     const SymbolCurrencies& currencies,
                     const std::vector<model::Activity>& stored) {
    // The set holds stored activities only and does not grow with the file's rows, so two equal
    // rows within one file both count as new.
    std::unordered_set<std::string> storedKeys;
    for (const auto& a : stored) storedKeys.insert(duplicateKey(a));
    PlannedRows p;
    p.rows.reserve(file.lines.size());
    for (const auto& line : file.lines) {
        if (line.skipped) continue;
        // Filled where it stands: a row holds an activity's many strings.
        ImportRow& row = p.rows.emplace_back();
        row.line = line.line;
        if (!line.row) {
            row.status = ImportRow::Status::Error;
            row.error = line.error;
            ++p.errorRows;
            continue;
        }
        const csv::ImportRow& in = *line.row;
        // at() throws when the symbol has no entry. symbolCurrencies() must therefore have run on
        // this same file: it gives an entry to the symbol of each row that names no currency, and
        // drops the rows it finds no symbol for.
        std::string reported = in.currency.empty() ? currencies.bySymbol.at(in.stock) : in.currency;
        if (in.currency.empty()) p.lookedUpCurrencies = true;
        StoredPrice price = storedPriceFor(policy.penceRule, in.type, in.price, reported);
        model::Activity& a = row.activity;
        a.PortfolioID = portfolioId;
        a.Stock = in.stock;
        a.Type = in.type;
        a.Amount = in.amount;
        a.Price = price.price;
        a.Currency = std::move(price.currency);
        a.CurrencyEstimated = in.currency.empty() && currencies.estimated.contains(in.stock);
        a.Date = in.date;
        a.Note = in.note;
        if (policy.keepsFeeAndTaxes) {
            // Fee and taxes are in the row's currency, so they follow the price into pounds.
            // Most rows have neither, and nothing of zero changes.
            a.Fee = in.fee == 0 ? in.fee : storedPrice(policy.penceRule, in.fee, reported).price;
            a.Taxes =
                in.taxes == 0 ? in.taxes : storedPrice(policy.penceRule, in.taxes, reported).price;
        }
        // The comparison has to wait until the price is converted, since the stored activities
        // hold converted prices. Currency, fee, taxes and note play no part in it. For an empty
        // portfolio no keys are built.
        if (!storedKeys.empty() && storedKeys.contains(duplicateKey(a))) {
            row.status = ImportRow::Status::Duplicate;
            ++p.duplicateRows;
        } else {
            ++p.newRows;
        }
    }
    // At most one of these two flags is set, and neither when the file has no fees or taxes.
    p.showFeeAndTaxes = policy.keepsFeeAndTaxes && file.hasFeeOrTaxes;
    p.feeAndTaxesDropped = !policy.keepsFeeAndTaxes && file.hasFeeOrTaxes;
    return p;
}

// Keeps the order of the file. Rows in error are left out whatever importDuplicates says.
std::vector<model::Activity> acceptedRows(const std::vector<ImportRow>& rows,
                                          bool importDuplicates) {
    std::vector<model::Activity> accepted;
    accepted.reserve(rows.size());
    for (const auto& row : rows)
        if (row.status == ImportRow::Status::New ||
            (row.status == ImportRow::Status::Duplicate && importDuplicates))
            accepted.push_back(row.activity);
    return accepted;
}

// Copies the stretches between special characters whole and replaces only those: "5%", CR, LF
// becomes "5%25%0D%0A". The percent sign has to be encoded too, or a text that already contains
// "%0D" would come back as a line break.
std::string encodeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    static constexpr std::array<char, 3> kEncoded = {'%', '\r', '\n'};
    for (std::size_t run = 0;;) {  // where the text not yet copied begins
        const std::size_t i = platform::findAnyByte(text, run, kEncoded);
        out.append(text.substr(run, i - run));
        if (i == text.size()) return out;
        out.append(text[i] == '%' ? "%25" : text[i] == '\r' ? "%0D" : "%0A");
        run = i + 1;
    }
}

// Undoes encodeLineBreaks() in a single pass, so that decoded text is not read again: "%250D"
// becomes "%0D" and not a line break.
std::string decodeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // find() reports a miss as npos; the minimum turns that into the end of the text.
        const std::size_t next = std::min(text.find('%', at), text.size());
        out.append(text.substr(at, next - at));
        if (next == text.size()) break;
        std::string_view code = text.substr(next, 3);
        if (code == "%25" || code == "%0D" || code == "%0A") {
            out.push_back(code == "%25" ? '%' : code == "%0D" ? '\r' : '\n');
            at = next + 3;
        } else {
            // Any other percent sign is kept and reading goes on right behind it, so "%41" stays
            // as it is, and so does a code cut off at the end of the text.
            out.push_back('%');
            at = next + 1;
        }
    }
    return out;
}

}  // namespace service
