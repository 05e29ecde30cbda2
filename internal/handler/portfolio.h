#pragma once
// The portfolio handlers: creating a portfolio, its detail page, and recording, editing and
// deleting its transactions. Each form handler checks the method, the session, the fields and
// the ownership of the rows concerned in a fixed order, answers the first failure as plain text
// and writes nothing before every check has passed.
#include "internal/app/context.h"
#include "internal/platform/http.h"

namespace handler {

// POST "/portfolio/create": a new portfolio of the signed-in user; 303 to its page.
void CreatePortfolioHandler(const app::Context& ctx, const http::Request& req, http::Response& res);
// POST "/portfolio/transaction": records a transaction; 303 to the portfolio page.
void PortfolioTransactionHandler(const app::Context& ctx, const http::Request& req,
                                 http::Response& res);
// POST "/portfolio/transaction/edit": changes one of the user's transactions.
void EditTransactionHandler(const app::Context& ctx, const http::Request& req, http::Response& res);
// POST "/portfolio/transaction/delete": soft-deletes one of the user's transactions.
void DeleteTransactionHandler(const app::Context& ctx, const http::Request& req,
                              http::Response& res);

}  // namespace handler
