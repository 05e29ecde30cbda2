#include "internal/handler/portfolio_transfer.h"

#include <map>
#include <string>
#include <vector>

#include "internal/csv/activity_file.h"
#include "internal/csv/table.h"
#include "internal/csv/text_encoding.h"
#include "internal/db/database.h"
#include "internal/edition/edition.h"
#include "internal/handler/daily_rows.h"
#include "internal/handler/form_post.h"
#include "internal/handler/form_values.h"
#include "internal/handler/page_answer.h"
#include "internal/handler/portfolio_page.h"
#include "internal/handler/user_portfolios.h"
#include "internal/platform/http_connection.h"
#include "internal/platform/log.h"
#include "internal/service/import_plan.h"
#include "internal/web/templates/portfolio_transfer.h"

namespace handler {

namespace {

using templates::ImportPreview;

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

// The symbols the confirm carries for ISINs, as the user saw or corrected them.
std::map<std::string, std::string> carriedIsinSymbols(const http::Request& req) {
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < service::kMaxIsinLookups; ++i) {
        std::string isin = importField(req, "isin_" + std::to_string(i));
        if (isin.empty()) break;
        out[isin] = importField(req, "isin_symbol_" + std::to_string(i));
    }
    return out;
}

// The bytes a confirm of this preview sends: the carried text and currencies and the form's other
// parts.
std::size_t confirmBytes(const ImportPreview& p) {
    constexpr std::size_t kFormRoom = 4096;
    return p.content.size() + p.currencies.size() + kFormRoom;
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

// The posted file read with its mapping: the one the mapping step posts, else the one the
// preview carried, else the one this user confirmed for this header line, else the guess from
// the file itself; what the preview carries of it is set. Nothing when it cannot be read at all
// (preview.fileError says why).
std::optional<csv::ImportFile> readPostedFile(const app::Context& ctx, const http::Request& req,
                                              bool mappingStep, ImportPreview& preview) {
    // A confirm carries the previewed content; a client may as well confirm a file directly,
    // which is read and checked all the same.
    std::string text = service::decodeLineBreaks(importField(req, "content"));
    if (text.empty()) text = importField(req, "file");
    if (text.empty()) text = importField(req, "text");
    std::optional<csv::ColumnMapping> chosen;
    if (mappingStep) {
        chosen = postedMapping(req);
    } else if (auto carried = importField(req, "mapping"); !carried.empty()) {
        chosen = csv::mappingFromText(carried, kMaxMappedColumns);
    }
    auto file = csv::readActivityFile(text, chosen ? &*chosen : nullptr);
    if (!file) {
        preview.fileError = file.error().message;
        return std::nullopt;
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
    preview.content = service::encodeLineBreaks(file->text);
    preview.mappingChosen =
        mappingStep || preview.rememberedMapping || !importField(req, "mapping_chosen").empty();
    preview.mapping = csv::mappingText(file->mapping);
    preview.layout = file->layout;
    preview.skippedRows = file->skippedRows;
    return std::move(*file);
}

// The preview's rows, as the import plan makes them of the file and the stored rows.
void planPreview(const app::Context& ctx, const http::Request& req, bool confirm,
                 csv::ImportFile& file, const std::vector<model::Activity>& stored,
                 ImportPreview& preview) {
    service::SymbolCurrencies currencies = service::symbolCurrencies(
        ctx.edition.chartCurrency, file, confirm ? importField(req, "currencies") : std::string(),
        confirm ? carriedIsinSymbols(req) : std::map<std::string, std::string>(),
        preview.portfolio.BaseCurrency);
    preview.skippedRows = file.skippedRows;
    preview.isins = std::move(currencies.isins);
    static_cast<service::PlannedRows&>(preview) = service::planRows(
        {.penceRule = ctx.edition.penceRule, .keepsFeeAndTaxes = ctx.edition.keepsFeeAndTaxes()},
        preview.portfolio.ID, file, currencies, stored);
    preview.fallbackStocks = std::move(currencies.fallbackStocks);
    preview.unknownStocks = std::move(currencies.unknownStocks);
    preview.unaskedStocks = currencies.unasked;
    preview.maxLookups = service::kMaxCurrencyLookups;
    preview.currencies = currencies.carriedList();
    preview.tooLargeToConfirm = confirmBytes(preview) > http::ServerLimits{}.maxBodyBytes;
}

// The confirm: the accepted rows stored at once within the day's limit, then the mapping kept
// for the next file of this header line; or the preview again with the reason nothing was.
void storeConfirmed(const app::Context& ctx, http::Response& res, const SessionInfo& info,
                    const std::string& headerLine, ImportPreview preview) {
    if (preview.errorRows > 0 && !preview.skipErrors) {
        preview.notice =
            "Die Datei enthält fehlerhafte Zeilen. Setzen Sie das Häkchen „Fehlerhafte Zeilen "
            "überspringen“, um nur die gültigen Zeilen zu importieren, oder korrigieren Sie die "
            "Datei.";
        return answerPreview(ctx.database, res, info, std::move(preview), http::kStatusBadRequest);
    }
    std::vector<model::Activity> accepted =
        service::acceptedRows(preview.rows, preview.importDuplicates);
    if (accepted.empty()) {
        preview.notice =
            preview.duplicateRows == 0
                ? "Die Datei enthält keine gültigen Zeilen."
                : "Es gibt keine neuen Zeilen: Alle gültigen Zeilen sind bereits vorhanden. Setzen "
                  "Sie das Häkchen „Duplikate trotzdem importieren“, um sie erneut zu speichern.";
        return answerPreview(ctx.database, res, info, std::move(preview), http::kStatusBadRequest);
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
        return answerPreview(ctx.database, res, info, std::move(preview),
                             http::kStatusTooManyRequests);
    }
    platform::logLine("Activities imported successfully: Count={}, Portfolio={}", accepted.size(),
                      preview.portfolio.ID);
    // The mapping the user saw in the preview is offered first for the next file of this
    // layout, unless the file read that way by itself.
    if (preview.mappingChosen)
        if (auto saved = ctx.database.saveImportMapping(preview.portfolio.UserID, headerLine,
                                                        preview.mapping);
            !saved)
            platform::logLine("Error saving import mapping: {}", saved.error().message);
    http::redirect(res, "/portfolio/" + std::to_string(preview.portfolio.ID));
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
    auto info = openFormPost(ctx, req, res, "PortfolioImportHandler");
    if (!info) return;
    auto portfolio = postedPortfolio(ctx, res, importField(req, "portfolio_id"), info->username);
    if (!portfolio) return;

    ImportPreview preview;
    preview.portfolio = std::move(*portfolio);
    const bool confirm = !importField(req, "confirm").empty();
    preview.importDuplicates = !importField(req, "import_duplicates").empty();
    preview.skipErrors = !importField(req, "skip_errors").empty();
    const bool mappingStep = !importField(req, "mapping_step").empty();
    auto file = readPostedFile(ctx, req, mappingStep, preview);
    if (!file)
        return answerPreview(ctx.database, res, *info, std::move(preview), http::kStatusBadRequest);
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
    auto stored = ctx.database.activitiesOfPortfolio(preview.portfolio.ID);
    if (!stored) {
        platform::logLine("Error loading activities: {}", stored.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Laden der Transaktionen");
    }
    planPreview(ctx, req, confirm, *file, *stored, preview);
    if (!confirm)
        return answerPreview(ctx.database, res, *info, std::move(preview), http::kStatusOK);
    storeConfirmed(ctx, res, *info, file->headerLine, std::move(preview));
}

}  // namespace handler
