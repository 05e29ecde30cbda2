/*
 * Shows, saves and deletes the settings of one portfolio. Each handler starts with ownPortfolio,
 * giving it the method, its own name and the posted or queried id, and stops if nothing comes
 * back. The portfolio it returns is then drawn, changed in place or removed, so no handler loads
 * the row a second time.
 */
#include "internal/handler/portfolio_settings.h"

#include <algorithm>
#include <cctype>

#include "internal/db/database.h"
#include "internal/handler/own_data.h"
#include "internal/handler/page_answer.h"
#include "internal/handler/user_portfolios.h"
#include "internal/platform/log.h"
#include "internal/web/templates/portfolio_settings.h"

namespace handler {

namespace {

// True for an empty text as well, since all_of holds over no characters. The unsigned char
// parameter keeps isspace defined for bytes above 127.
bool blank(std::string_view text) {
    return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

void PortfolioSettingsHandler(const app::Context& ctx, const http::Request& req,
                              http::Response& res) {
    auto own = ownPortfolio(ctx, req, res, "GET", "PortfolioSettingsHandler",
                            http::queryValue(req, "id"), true);
    if (!own) return;
    std::vector<model::Portfolio> portfolios =
        getUserPortfolios(ctx.database, own->who.session.username);
    answerPage(
        res, templates::PortfolioSettings(own->who.session.authenticated, own->who.session.username,
                                          std::move(own->portfolio), std::move(portfolios)));
}

void UpdatePortfolioHandler(const app::Context& ctx, const http::Request& req,
                            http::Response& res) {
    auto own = ownPortfolio(ctx, req, res, "POST", "UpdatePortfolioHandler",
                            http::formValue(req, "portfolio_id"), false);
    if (!own) return;
    std::string name = http::formValue(req, "name");
    // The name is only tested, not trimmed: "  " is refused, but " Depot " is saved with its
    // spaces.
    if (blank(name))
        return http::errorAnswer(res, http::kStatusBadRequest, "Name ist erforderlich");

    // A reference to the loaded row, so the save keeps the fields not set here, such as the base
    // currency.
    model::Portfolio& p = own->portfolio;
    p.Name = std::move(name);
    // An empty description is accepted and clears the stored one.
    p.Description = http::formValue(req, "description");
    if (auto saved = ctx.database.save(p); !saved) {
        platform::logLine("Error updating portfolio: {}", saved.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Speichern des Portfolios");
    }
    platform::logLine("Portfolio updated successfully: ID={}, Name={}", p.ID, p.Name);
    http::redirect(res, "/portfolio/" + std::to_string(p.ID));
}

void DeletePortfolioHandler(const app::Context& ctx, const http::Request& req,
                            http::Response& res) {
    auto own = ownPortfolio(ctx, req, res, "POST", "DeletePortfolioHandler",
                            http::formValue(req, "portfolio_id"), false);
    if (!own) return;
    if (auto removed = ctx.database.removePortfolio(own->portfolio); !removed) {
        platform::logLine("Error deleting portfolio: {}", removed.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Löschen des Portfolios");
    }
    platform::logLine("Portfolio deleted successfully: ID={}, Name={}", own->portfolio.ID,
                      own->portfolio.Name);
    // Leads to the overview, because the deleted portfolio no longer has a page to return to.
    http::redirect(res, "/portfolio");
}

}  // namespace handler
