#include "internal/handler/portfolio_transfer.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "internal/csv/activity_file.h"
#include "internal/csv/table.h"
#include "internal/csv/text_encoding.h"
#include "internal/db/database.h"
#include "internal/edition/edition.h"
#include "internal/handler/api.h"
#include "internal/handler/daily_rows.h"
#include "internal/handler/form_post.h"
#include "internal/handler/form_values.h"
#include "internal/handler/page_answer.h"
#include "internal/handler/pence_rule.h"
#include "internal/handler/portfolio_page.h"
#include "internal/handler/user_portfolios.h"
#include "internal/platform/http_connection.h"
#include "internal/platform/log.h"
#include "internal/web/templates/portfolio_transfer.h"

namespace handler {

namespace {

using templates::ImportPreview;
using templates::ImportPreviewRow;

// The one place that reads the import form: a part of the multipart body by name (a file's
// content or a plain field's value), empty when absent.
std::string importField(const http::Request& req, std::string_view name) {
    const http::FormPart* part = req.multipart.find(name);
    return part ? part->content : std::string();
}

void csvAnswer(http::Response& res, const std::string& fileName, std::string body) {
    res.status = http::kStatusOK;
    res.setHeader("Content-Disposition", "attachment; filename=\"" + fileName + "\"");
    res.setBody(std::move(body), "text/csv; charset=utf-8");
}

// What makes a row the same as a stored one: date, type, symbol, amount and price.
std::string duplicateKey(const model::Activity& a) {
    return fmt::format("{}\x1f{}\x1f{}\x1f{:x}\x1f{:x}", platform::dateText(a.Date), a.Type,
                       a.Stock, std::bit_cast<std::uint64_t>(a.Amount + 0.0),
                       std::bit_cast<std::uint64_t>(a.Price + 0.0));
}

// The symbols one preview or confirm asks the quote service about; the rest of a file that names
// more without a currency take the base currency, so that a small file of many made-up symbols
// cannot make one request into thousands.
constexpr std::size_t kMaxCurrencyLookups = 200;

// The currency of every symbol whose rows name none: what the preview showed (carried by the
// confirm), else the quote service's answer, asked once per symbol and side by side for the
// first kMaxCurrencyLookups of them; the portfolio's base currency where it cannot tell and
// beyond those. Rows that name their security by ISIN or WKN only get the symbol the user
// confirmed, else the first one the quote service's search finds, in the same batch of requests.
struct SymbolCurrencies {
    std::map<std::string, std::string> bySymbol;
    std::vector<std::string> fallbackStocks;
    std::vector<templates::ImportIsin> isins;
    std::size_t unasked = 0;
};

// The distinct ISINs one file may have searched; rows of further ones are skipped.
constexpr std::size_t kMaxIsinLookups = 200;

// The symbols the confirm carries for ISINs, as the user saw or corrected them.
std::map<std::string, std::string> carriedIsinSymbols(const http::Request& req) {
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < kMaxIsinLookups; ++i) {
        std::string isin = importField(req, "isin_" + std::to_string(i));
        if (isin.empty()) break;
        out[isin] = importField(req, "isin_symbol_" + std::to_string(i));
    }
    return out;
}

SymbolCurrencies symbolCurrencies(ChartCurrencyReader read, csv::ImportFile& file,
                                  const std::string& carried,
                                  const std::map<std::string, std::string>& carriedIsins,
                                  const std::string& baseCurrency) {
    SymbolCurrencies out;
    // ISINs first: a carried symbol stands, the others are searched.
    std::map<std::string, std::size_t> isinIndex;
    std::vector<std::string> search;
    std::vector<bool> searchNeedsCurrency;
    for (const auto& line : file.lines) {
        if (!line.row || !line.row->stock.empty()) continue;
        const std::string& isin = line.row->isin;
        auto [it, added] = isinIndex.try_emplace(isin, out.isins.size());
        if (added) {
            if (out.isins.size() == kMaxIsinLookups) {
                isinIndex.erase(it);
                continue;
            }
            templates::ImportIsin entry{isin, "", "", false};
            if (auto c = carriedIsins.find(isin); c != carriedIsins.end()) {
                entry.symbol = c->second;
                entry.found = !c->second.empty();
            } else {
                search.push_back(isin);
                searchNeedsCurrency.push_back(false);
            }
            out.isins.push_back(std::move(entry));
        }
        if (line.row->currency.empty() && !carriedIsins.contains(isin))
            searchNeedsCurrency[std::find(search.begin(), search.end(), isin) - search.begin()] =
                true;
    }
    std::vector<std::string> ask;
    auto needCurrency = [&](const std::string& stock) {
        if (!out.bySymbol.contains(stock)) {
            out.bySymbol[stock];
            ask.push_back(stock);
        }
    };
    for (const auto& line : file.lines) {
        if (!line.row || !line.row->currency.empty()) continue;
        if (!line.row->stock.empty()) {
            needCurrency(line.row->stock);
        } else if (auto it = isinIndex.find(line.row->isin);
                   it != isinIndex.end() && out.isins[it->second].found) {
            needCurrency(out.isins[it->second].symbol);
        }
    }
    // What the user saw in the preview is what gets stored; a currency named here is no more
    // trusted than one in the file's own currency column.
    for (auto& [stock, currency] : csv::readCurrencyList(carried))
        if (auto it = out.bySymbol.find(stock); it != out.bySymbol.end() && it->second.empty())
            it->second = std::move(currency);
    std::erase_if(ask, [&](const std::string& s) { return !out.bySymbol[s].empty(); });
    if (ask.size() > kMaxCurrencyLookups) {
        out.unasked = ask.size() - kMaxCurrencyLookups;
        for (std::size_t i = kMaxCurrencyLookups; i < ask.size(); ++i)
            out.bySymbol[ask[i]] = baseCurrency;
        ask.resize(kMaxCurrencyLookups);
    }
    if (!ask.empty() || !search.empty()) {
        ImportLookups answers = getImportLookups(read, ask, search, searchNeedsCurrency);
        for (std::size_t i = 0; i < ask.size(); ++i) {
            if (!answers.currencies[i]) out.fallbackStocks.push_back(ask[i]);
            out.bySymbol[ask[i]] =
                currencyOrBaseCurrency(answers.currencies[i], ask[i], baseCurrency);
        }
        for (std::size_t i = 0; i < search.size(); ++i) {
            auto& entry = out.isins[isinIndex.at(search[i])];
            const IsinLookup& found = answers.isins[i];
            if (!found.symbol) continue;
            entry.symbol = *found.symbol;
            entry.name = found.name;
            entry.found = true;
            if (searchNeedsCurrency[i] && !out.bySymbol.contains(entry.symbol)) {
                if (!found.currency) out.fallbackStocks.push_back(entry.symbol);
                out.bySymbol[entry.symbol] =
                    currencyOrBaseCurrency(found.currency, entry.symbol, baseCurrency);
            }
        }
    }
    // The rows get their symbols; rows of ISINs without one are skipped, as the preview says.
    for (auto& line : file.lines) {
        if (!line.row || !line.row->stock.empty()) continue;
        auto it = isinIndex.find(line.row->isin);
        if (it != isinIndex.end() && out.isins[it->second].found) {
            line.row->stock = out.isins[it->second].symbol;
        } else {
            line.row.reset();
            line.skipped = true;
            ++file.skippedRows;
        }
    }
    return out;
}

// A text carried through a form field unchanged: browsers send every line break of a field as
// CRLF, so the line breaks (and the escape character) travel as %0D, %0A and %25.
std::string encodeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out.push_back(c);
    }
    return out;
}

std::string decodeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view code = text.substr(i, 3);
        if (code == "%25" || code == "%0D" || code == "%0A") {
            out.push_back(code == "%25" ? '%' : code == "%0D" ? '\r' : '\n');
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The bytes a confirm of this preview sends: the carried text and currencies and the form's other
// parts.
std::size_t confirmBytes(const ImportPreview& p) {
    constexpr std::size_t kFormRoom = 4096;
    return p.content.size() + p.currencies.size() + kFormRoom;
}

// The rows of the file as they will be stored, each new, already stored or in error.
void planRows(const edition::Edition& edition, ImportPreview& p, const csv::ImportFile& file,
              const SymbolCurrencies& currencies, const std::vector<model::Activity>& stored) {
    std::unordered_set<std::string> storedKeys;
    for (const auto& a : stored) storedKeys.insert(duplicateKey(a));
    const bool feeAndTaxes = edition.keepsFeeAndTaxes();
    p.rows.reserve(file.lines.size());
    for (const auto& line : file.lines) {
        if (line.skipped) continue;
        ImportPreviewRow row;
        row.line = line.line;
        if (!line.row) {
            row.status = ImportPreviewRow::Status::Error;
            row.error = line.error;
            ++p.errorRows;
            p.rows.push_back(std::move(row));
            continue;
        }
        const csv::ImportRow& in = *line.row;
        std::string reported = in.currency.empty() ? currencies.bySymbol.at(in.stock) : in.currency;
        if (in.currency.empty()) p.lookedUpCurrencies = true;
        StoredPrice price = storedPriceFor(edition.penceRule, in.type, in.price, reported);
        model::Activity& a = row.activity;
        a.PortfolioID = p.portfolio.ID;
        a.Stock = in.stock;
        a.Type = in.type;
        a.Amount = in.amount;
        a.Price = price.price;
        a.Currency = std::move(price.currency);
        a.Date = in.date;
        a.Note = in.note;
        if (feeAndTaxes) {
            // Fee and taxes are in the row's currency, so they follow the price into pounds.
            a.Fee = storedPrice(edition.penceRule, in.fee, reported).price;
            a.Taxes = storedPrice(edition.penceRule, in.taxes, reported).price;
        }
        if (storedKeys.contains(duplicateKey(a))) {
            row.status = ImportPreviewRow::Status::Duplicate;
            ++p.duplicateRows;
        } else {
            ++p.newRows;
        }
        p.rows.push_back(std::move(row));
    }
    p.showFeeAndTaxes = feeAndTaxes && file.hasFeeOrTaxes;
    p.feeAndTaxesDropped = !feeAndTaxes && file.hasFeeOrTaxes;
}

// Columns a posted mapping may name; the reader refuses files with more.
constexpr std::size_t kMaxMappedColumns = 100;

// The mapping step's form: a column for each field, a stored type for each of the file's words.
csv::ColumnMapping postedMapping(const http::Request& req) {
    csv::ColumnMapping m;
    for (csv::Field f : csv::kFields)
        if (auto c = parseID(importField(req, "map_" + std::string(csv::fieldKey(f))));
            c && *c < kMaxMappedColumns)
            m.column(f) = static_cast<std::size_t>(*c);
    for (std::size_t i = 0; i < csv::kMaxTypeWords; ++i) {
        std::string word = importField(req, "word_" + std::to_string(i));
        if (word.empty()) break;
        if (word.size() > csv::kMaxTypeWordBytes) continue;
        std::string type = importField(req, "type_" + std::to_string(i));
        if (type == "SKIP")
            type.clear();
        else if (type.empty() || !csv::isTypeChoice(type))
            continue;
        m.setType(word, std::move(type));
    }
    std::string order = importField(req, "date_order");
    m.dateOrder = order == "d"   ? csv::DateOrder::DayFirst
                  : order == "m" ? csv::DateOrder::MonthFirst
                                 : csv::DateOrder::Unknown;
    m.totalIncludesCosts = !importField(req, "total_costs").empty();
    return m;
}

templates::ImportMappingStep mappingStepOf(const csv::ImportFile& file) {
    templates::ImportMappingStep step;
    step.headers = file.headers;
    step.samples = file.samples;
    step.mapping = file.mapping;
    step.typeWords = file.typeWords;
    step.missing = file.missing;
    step.askDateOrder = file.dateOrderUnknown;
    step.tooManyTypeWords = file.tooManyTypeWords;
    return step;
}

void answerPreview(db::Database& database, http::Response& res, const SessionInfo& session,
                   ImportPreview preview, int status) {
    std::vector<model::Portfolio> portfolios = getUserPortfolios(database, session.username);
    answerPage(res, templates::PortfolioImport(session.authenticated, session.username,
                                               std::move(preview), std::move(portfolios)));
    if (res.status == http::kStatusOK) res.status = status;
}

}  // namespace

void PortfolioExportHandler(const app::Context& ctx, const http::Request& req,
                            http::Response& res) {
    if (req.method != "GET")
        return http::errorAnswer(res, http::kStatusMethodNotAllowed, "Nur GET erlaubt");
    auto page = loadPortfolioPageFromQuery(ctx, req, res, "PortfolioExportHandler");
    if (!page) return;
    std::string name = csv::exportFileName(page->portfolio.Name, ctx.clock.now());
    // German spreadsheets open semicolons and decimal commas as columns and numbers.
    if (http::queryValue(req, "format") == "excel-de") {
        name.insert(name.size() - 4, "-Excel");
        return csvAnswer(res, name,
                         csv::writeGermanActivityFile(std::move(page->portfolio.Activities),
                                                      ctx.edition.keepsFeeAndTaxes()));
    }
    csvAnswer(res, name,
              csv::writeActivityFile(std::move(page->portfolio.Activities),
                                     ctx.edition.keepsFeeAndTaxes()));
}

void PortfolioImportHandler(const app::Context& ctx, const http::Request& req,
                            http::Response& res) {
    auto info = openFormPost(req, res, "PortfolioImportHandler");
    if (!info) return;
    auto portfolioId = parseID(importField(req, "portfolio_id"));
    if (!portfolioId)
        return http::errorAnswer(res, http::kStatusBadRequest, "Ungültige Portfolio-ID");
    auto portfolio = ctx.database.portfolioOwnedBy(*portfolioId, info->username);
    if (!portfolio)
        return http::errorAnswer(res, http::kStatusBadRequest,
                                 "Portfolio nicht gefunden oder keine Berechtigung");

    ImportPreview preview;
    preview.portfolio = std::move(*portfolio);
    const bool confirm = !importField(req, "confirm").empty();
    // A confirm carries the previewed content; a client may as well confirm a file directly,
    // which is read and checked all the same.
    std::string text = decodeLineBreaks(importField(req, "content"));
    if (text.empty()) text = importField(req, "file");
    if (text.empty()) text = importField(req, "text");
    preview.importDuplicates = !importField(req, "import_duplicates").empty();
    preview.skipErrors = !importField(req, "skip_errors").empty();

    // The mapping: the one the mapping step posts, else the one the preview carried, else the
    // one this user confirmed for this header line, else the guess from the file itself.
    const bool mappingStep = !importField(req, "mapping_step").empty();
    std::optional<csv::ColumnMapping> chosen;
    if (mappingStep) {
        chosen = postedMapping(req);
    } else if (auto carried = importField(req, "mapping"); !carried.empty()) {
        chosen = csv::mappingFromText(carried, kMaxMappedColumns);
    }
    auto file = csv::readActivityFile(text, chosen ? &*chosen : nullptr);
    if (!file) {
        preview.fileError = file.error().message;
        return answerPreview(ctx.database, res, *info, std::move(preview), http::kStatusBadRequest);
    }
    if (!chosen) {
        auto remembered = ctx.database.importMapping(preview.portfolio.UserID, file->headerLine);
        if (!remembered) {
            platform::logLine("Error loading import mapping: {}", remembered.error().message);
        } else if (auto m = csv::mappingFromText(*remembered, file->headers.size());
                   m && *m != file->mapping) {
            if (auto again = csv::readActivityFile(text, &*m)) {
                file = std::move(again);
                preview.rememberedMapping = true;
            }
        } else if (m) {
            preview.rememberedMapping = true;
        }
    }
    // Carried on as UTF-8 whatever the file's encoding, so that the page holds it unchanged.
    if (auto decoded = csv::decodeText(text)) text = std::move(decoded->text);
    preview.content = encodeLineBreaks(text);
    preview.mappingChosen =
        mappingStep || preview.rememberedMapping || !importField(req, "mapping_chosen").empty();
    preview.mapping = csv::mappingText(file->mapping);
    preview.layout = file->layout;
    preview.skippedRows = file->skippedRows;
    // Whoever is choosing in the mapping step is asked until every word has its meaning.
    if (file->needsMapping() || (mappingStep && file->hasUnknownTypeWords()) ||
        !importField(req, "remap").empty()) {
        preview.mappingStep = mappingStepOf(*file);
        if (mappingStep || confirm)
            preview.notice =
                "Bitte ordnen Sie jedem Pflichtfeld (*) eine Spalte und jedem Typ "
                "der Datei eine Bedeutung zu.";
        return answerPreview(ctx.database, res, *info, std::move(preview),
                             confirm ? http::kStatusBadRequest : http::kStatusOK);
    }
    auto stored = ctx.database.activitiesOfPortfolio(*portfolioId);
    if (!stored) {
        platform::logLine("Error loading activities: {}", stored.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Laden der Transaktionen");
    }
    SymbolCurrencies currencies = symbolCurrencies(
        ctx.edition.chartCurrency, *file, confirm ? importField(req, "currencies") : std::string(),
        confirm ? carriedIsinSymbols(req) : std::map<std::string, std::string>(),
        preview.portfolio.BaseCurrency);
    preview.skippedRows = file->skippedRows;
    preview.isins = std::move(currencies.isins);
    planRows(ctx.edition, preview, *file, currencies, *stored);
    preview.fallbackStocks = std::move(currencies.fallbackStocks);
    preview.unaskedStocks = currencies.unasked;
    preview.maxLookups = kMaxCurrencyLookups;
    preview.currencies =
        csv::writeCurrencyList({currencies.bySymbol.begin(), currencies.bySymbol.end()});
    preview.tooLargeToConfirm = confirmBytes(preview) > http::ServerLimits{}.maxBodyBytes;
    if (!confirm)
        return answerPreview(ctx.database, res, *info, std::move(preview), http::kStatusOK);

    if (preview.errorRows > 0 && !preview.skipErrors) {
        preview.notice =
            "Die Datei enthält fehlerhafte Zeilen. Setzen Sie das Häkchen „Fehlerhafte Zeilen "
            "überspringen“, um nur die gültigen Zeilen zu importieren, oder korrigieren Sie die "
            "Datei.";
        return answerPreview(ctx.database, res, *info, std::move(preview), http::kStatusBadRequest);
    }
    std::vector<model::Activity> accepted;
    accepted.reserve(preview.rows.size());
    for (const auto& row : preview.rows)
        if (row.status == ImportPreviewRow::Status::New ||
            (row.status == ImportPreviewRow::Status::Duplicate && preview.importDuplicates))
            accepted.push_back(row.activity);
    if (accepted.empty()) {
        preview.notice =
            preview.duplicateRows == 0
                ? "Die Datei enthält keine gültigen Zeilen."
                : "Es gibt keine neuen Zeilen: Alle gültigen Zeilen sind bereits vorhanden. Setzen "
                  "Sie das Häkchen „Duplikate trotzdem importieren“, um sie erneut zu speichern.";
        return answerPreview(ctx.database, res, *info, std::move(preview), http::kStatusBadRequest);
    }
    auto inserted =
        ctx.database.insertAllWithin(accepted, todaysRows(ctx.clock, preview.portfolio.UserID));
    if (!inserted) {
        platform::logLine("Error importing activities: {}", inserted.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Importieren der Transaktionen");
    }
    if (!inserted->stored) {
        preview.notice = dailyLimitMessage(*inserted, accepted.size());
        return answerPreview(ctx.database, res, *info, std::move(preview),
                             http::kStatusTooManyRequests);
    }
    platform::logLine("Activities imported successfully: Count={}, Portfolio={}", accepted.size(),
                      *portfolioId);
    // The mapping the user saw in the preview is offered first for the next file of this
    // layout, unless the file read that way by itself.
    if (preview.mappingChosen)
        if (auto saved = ctx.database.saveImportMapping(preview.portfolio.UserID, file->headerLine,
                                                        preview.mapping);
            !saved)
            platform::logLine("Error saving import mapping: {}", saved.error().message);
    http::redirect(res, "/portfolio/" + std::to_string(*portfolioId));
}

}  // namespace handler
