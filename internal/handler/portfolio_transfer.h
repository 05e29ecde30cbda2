#pragma once
// The transaction file of a portfolio: the download of every live activity, and the upload that
// previews a file's rows and, once confirmed, stores them all in one transaction.
#include "internal/app/context.h"
#include "internal/platform/http.h"
#include "internal/web/templates/portfolio_transfer.h"

namespace handler {

// GET "/portfolio/export?id=N": the owner's activities as a CSV download. A guest, another
// user's or a missing portfolio get the answers of the portfolio page.
void PortfolioExportHandler(const app::Context& ctx, const http::Request& req, http::Response& res);

// POST "/portfolio/import" (multipart: `portfolio_id`, `file` or `text`): the preview page of the
// file's rows; with `confirm` (and the ticks `skip_errors`, `import_duplicates`) the accepted
// rows are stored, all or none, and the answer is a 303 to the portfolio page.
void PortfolioImportHandler(const app::Context& ctx, const http::Request& req, http::Response& res);
// The import's answer to a request the server refuses for its size, before the handler runs.
inline constexpr const char* kImportTooLarge = templates::kImportTooLargeText;

}  // namespace handler
