#pragma once
// "/api/portfolio-summary?id=N": the figures a dashboard card shows for one portfolio of the
// signed-in owner, computed as the portfolio's page computes them.
#include "internal/app/context.h"
#include "internal/model/portfolio.h"
#include "internal/platform/http.h"
#include "internal/platform/json.h"

namespace handler {

// Any method. Answers as the portfolio page does: 400 "Ungültige Portfolio-ID", 401 "Benutzer
// nicht gefunden" for a guest, 403 "Portfolio nicht gefunden oder keine Berechtigung" for a
// portfolio that is missing or another user's; else 200 with the JSON object of the
// edition's portfolioSummary.
void PortfolioSummaryHandler(const app::Context& ctx, const http::Request& req,
                             http::Response& res);

}  // namespace handler
