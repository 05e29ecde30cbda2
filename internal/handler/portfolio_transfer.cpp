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
#include "internal/edition/edition.h"
#include "internal/handler/api.h"
#include "internal/handler/db.h"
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
    res.status = 200;
    res.setHeader("Content-Disposition", "attachment; filename=\"" + fileName + "\"");
    res.setBody(std::move(body), "text/csv; charset=utf-8");
}

// What makes a row the same as a stored one: date, type, symbol, amount and price.
std::string duplicateKey(const model::Activity& a) {
    return fmt::format("{}\x1f{}\x1f{}\x1f{:x}\x1f{:x}", platform::dateText(a.Date), a.Type,
                       a.Stock, std::bit_cast<std::uint64_t>(a.Amount + 0.0),
                       std::bit_cast<std::uint64_t>(a.Price + 0.0));
}

// The currency of every symbol whose rows name none: what the preview showed (carried by the
// confirm), else the quote service's answer, asked once per symbol and side by side; the
// portfolio's base currency where it cannot tell.
struct SymbolCurrencies {
    std::map<std::string, std::string> bySymbol;
    std::vector<std::string> fallbackStocks;
};

SymbolCurrencies symbolCurrencies(ChartCurrencyReader read, const csv::ImportFile& file,
                                  const std::string& carried, const std::string& baseCurrency) {
    SymbolCurrencies out;
    std::vector<std::string> ask;
    for (const auto& line : file.lines)
        if (line.row && line.row->currency.empty() && !out.bySymbol.contains(line.row->stock)) {
            out.bySymbol[line.row->stock];
            ask.push_back(line.row->stock);
        }
    if (ask.empty()) return out;
    // What the user saw in the preview is what gets stored; a currency named here is no more
    // trusted than one in the file's own currency column.
    for (auto& [stock, currency] : csv::readCurrencyList(carried))
        if (auto it = out.bySymbol.find(stock); it != out.bySymbol.end() && it->second.empty())
            it->second = std::move(currency);
    std::erase_if(ask, [&](const std::string& s) { return !out.bySymbol[s].empty(); });
    auto answers = getStockCurrencies(read, ask);
    for (std::size_t i = 0; i < ask.size(); ++i) {
        if (!answers[i]) out.fallbackStocks.push_back(ask[i]);
        out.bySymbol[ask[i]] = currencyOrBaseCurrency(answers[i], ask[i], baseCurrency);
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
        StoredPrice price = storedPrice(edition.penceRule, in.price, reported);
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

void answerPreview(http::Response& res, const SessionInfo& session, ImportPreview preview,
                   int status) {
    std::vector<model::Portfolio> portfolios = getUserPortfolios(session.username);
    answerPage(res, templates::PortfolioImport(session.authenticated, session.username,
                                               std::move(preview), std::move(portfolios)));
    if (res.status == 200) res.status = status;
}

}  // namespace

void PortfolioExportHandler(const app::Context& ctx, const http::Request& req,
                            http::Response& res) {
    if (req.method != "GET") return http::errorAnswer(res, 405, "Nur GET erlaubt");
    auto page = loadPortfolioPageFromQuery(req, res, "PortfolioExportHandler");
    if (!page) return;
    std::string name = csv::exportFileName(page->portfolio.Name, platform::systemClock().now());
    csvAnswer(res, name,
              csv::writeActivityFile(std::move(page->portfolio.Activities),
                                     ctx.edition.keepsFeeAndTaxes()));
}

void PortfolioImportHandler(const app::Context& ctx, const http::Request& req,
                            http::Response& res) {
    auto info = openFormPost(req, res, "PortfolioImportHandler");
    if (!info) return;
    auto portfolioId = parseID(importField(req, "portfolio_id"));
    if (!portfolioId) return http::errorAnswer(res, 400, "Ungültige Portfolio-ID");
    auto portfolio = DB->firstPortfolioWithOwner(
        db::Where{"portfolios.id = ? AND User.username = ?", {*portfolioId, info->username}});
    if (!portfolio)
        return http::errorAnswer(res, 400, "Portfolio nicht gefunden oder keine Berechtigung");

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

    auto file = csv::readActivityFile(text);
    if (!file) {
        preview.fileError = file.error().message;
        return answerPreview(res, *info, std::move(preview), 400);
    }
    preview.content = encodeLineBreaks(csv::withoutByteOrderMark(text));
    auto stored = DB->allActivities(db::Where{"portfolio_id = ?", {*portfolioId}});
    if (!stored) {
        platform::logLine("Error loading activities: {}", stored.error().message);
        return http::errorAnswer(res, 500, "Fehler beim Laden der Transaktionen");
    }
    SymbolCurrencies currencies = symbolCurrencies(
        ctx.edition.chartCurrency, *file, confirm ? importField(req, "currencies") : std::string(),
        preview.portfolio.BaseCurrency);
    planRows(ctx.edition, preview, *file, currencies, *stored);
    preview.fallbackStocks = std::move(currencies.fallbackStocks);
    preview.currencies =
        csv::writeCurrencyList({currencies.bySymbol.begin(), currencies.bySymbol.end()});
    preview.tooLargeToConfirm = confirmBytes(preview) > http::ServerLimits{}.maxBodyBytes;
    if (!confirm) return answerPreview(res, *info, std::move(preview), 200);

    if (preview.errorRows > 0 && !preview.skipErrors) {
        preview.notice =
            "Die Datei enthält fehlerhafte Zeilen. Setzen Sie das Häkchen „Fehlerhafte Zeilen "
            "überspringen“, um nur die gültigen Zeilen zu importieren, oder korrigieren Sie die "
            "Datei.";
        return answerPreview(res, *info, std::move(preview), 400);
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
        return answerPreview(res, *info, std::move(preview), 400);
    }
    if (auto inserted = DB->insertAll(accepted); !inserted) {
        platform::logLine("Error importing activities: {}", inserted.error().message);
        return http::errorAnswer(res, 500, "Fehler beim Importieren der Transaktionen");
    }
    platform::logLine("Activities imported successfully: Count={}, Portfolio={}", accepted.size(),
                      *portfolioId);
    http::redirect(res, "/portfolio/" + std::to_string(*portfolioId));
}

}  // namespace handler
