#pragma once
// "/api/portfolio-summary?id=N": the figures a dashboard card shows for one portfolio of the
// signed-in owner, computed as the portfolio's page computes them.
#include "internal/model/portfolio.h"
#include "internal/platform/http.h"
#include "internal/platform/json.h"

namespace handler {

// Any method. Answers as the portfolio page does: 400 "Ungültige Portfolio-ID", 401 "Benutzer
// nicht gefunden" for a guest, 403 "Portfolio nicht gefunden oder keine Berechtigung" for a
// portfolio that is missing or another user's; else 200 with the JSON object of
// portfolioSummaryJson.
void PortfolioSummaryHandler(const http::Request& req, http::Response& res);

// The program's figures of the portfolio (given with its live activities): "currency", "id",
// "figures" (a list of {"classes", "label", "text"} in the order the card shows them) and the
// program's numbers (edition/full/summary.cpp / edition/lean/summary.cpp).
json::Value portfolioSummaryJson(const model::Portfolio& portfolio);

}  // namespace handler
