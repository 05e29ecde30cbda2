#pragma once
// The transaction file on the portfolio page: the header buttons "Exportieren" and
// "Importieren", the import dialog, and the preview page an uploaded file leads to.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/csv/activity_file.h"
#include "internal/model/portfolio.h"
#include "internal/platform/html.h"
#include "internal/service/import_plan.h"

namespace templates {

// The two buttons of the portfolio page header: the download link and the dialog's opener.
html::Writer& writeTransferButtons(html::Writer& w, std::uint64_t portfolioId);

// What the dialog says of a file beyond the limit, and the server of a request beyond it.
inline constexpr const char* kImportTooLargeText =
    "Die Datei ist größer als 1 MiB. Bitte teilen Sie sie in kleinere Dateien auf.";

// The largest file the dialog sends: the server's body limit less room for the form's other
// fields.
std::size_t importFileMaxBytes();

// The dialog "importModal": a file field `file` or a text area `text`, posted as multipart to
// "/portfolio/import" with `portfolio_id`. Its script refuses a file beyond `maxBytes` before
// sending it.
html::Writer& writeImportDialog(html::Writer& w, std::uint64_t portfolioId, std::size_t maxBytes);

// A line of the file as the preview lists it, and a security named by ISIN or WKN only
// (service/import_plan.h).
using ImportPreviewRow = service::ImportRow;
using ImportIsin = service::ImportIsin;

// The mapping step: the file's columns and type words, each with its current choice.
struct ImportMappingStep {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> samples;  // the first rows' cells
    csv::ColumnMapping mapping;
    std::vector<csv::TypeWord> typeWords;
    std::vector<csv::Field> missing;
    bool askDateOrder = false;
    bool tooManyTypeWords = false;
};

// The planned rows with their counts (service::PlannedRows), and what else the page shows.
struct ImportPreview : service::PlannedRows {
    model::Portfolio portfolio;  // ID, Name and BaseCurrency are shown
    // Shown instead of the rows while the file's columns or words are not all known.
    std::optional<ImportMappingStep> mappingStep;
    std::string mapping;             // the mapping the rows were read with, carried by the confirm
    std::string_view layout;         // the known layout the file was recognised as
    bool rememberedMapping = false;  // the mapping confirmed last time for this header line
    bool mappingChosen = false;      // by the user, now or before: remembered on the confirm
    std::size_t skippedRows = 0;
    std::vector<ImportIsin> isins;
    std::string fileError;  // the file could not be read as a whole: no rows, no confirm
    std::string notice;     // why a confirm stored nothing
    // What the confirm posts again, each with its line breaks encoded: the file's content, and
    // the currencies looked up for the preview (stock,currency lines).
    std::string content;
    std::string currencies;
    std::vector<std::string> fallbackStocks;  // symbols shown in the base currency instead
    std::vector<std::string> unknownStocks;   // symbols the quote service does not know
    // Symbols beyond the lookups of one preview, shown in the base currency without asking.
    std::size_t unaskedStocks = 0;
    std::size_t maxLookups = 0;      // how many are asked at most
    bool tooLargeToConfirm = false;  // the confirm would not fit into one request
    bool importDuplicates = false;   // the boxes as they were ticked
    bool skipErrors = false;
};

// The preview in its frame, titled "Import: " and the portfolio's name.
html::Component PortfolioImport(bool authenticated, std::string username, ImportPreview preview,
                                std::vector<model::Portfolio> portfolios);

}  // namespace templates
