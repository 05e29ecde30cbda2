#pragma once
// The history page of a portfolio: all of its transactions, filtered and paged, with the row
// buttons of the portfolio page.
#include "internal/app/context.h"
#include "internal/platform/http.h"

namespace handler {

// "/portfolio/transactions?id=N[&stock=S][&type=T][&page=P]", any method. Answers as the
// portfolio page does: 400 "Ungültige Portfolio-ID", 401 "Benutzer nicht gefunden", 403
// "Portfolio nicht gefunden oder keine Berechtigung".
void PortfolioTransactionsHandler(const app::Context& ctx, const http::Request& req,
                                  http::Response& res);

}  // namespace handler
