/*
 * Gathers what a portfolio page needs before it can be drawn. Both public functions only find the
 * id text, one in the path and one in the query, and hand it to loadPortfolio, which does the
 * checks and loads the row. An empty result means that the response is already written, so the
 * caller must return without adding to it.
 */
#include "internal/handler/portfolio_page.h"

#include <string_view>

#include "internal/db/database.h"
#include "internal/handler/form_values.h"
#include "internal/platform/log.h"

namespace handler {

namespace {

std::optional<PortfolioPageRequest> loadPortfolio(const app::Context& ctx, const http::Request& req,
                                                  http::Response& res, std::string_view handlerName,
                                                  std::string_view idText,
                                                  WithActivities activities) {
    PortfolioPageRequest page;
    page.session = getSessionInfo(ctx, req);
    // Only logs. The id is still checked first, and a storage failure is answered further down.
    if (page.session.error)
        platform::logLine("Session error in {}: {}", handlerName, page.session.error->message);

    // Parsed before the user is looked at, so a malformed id gets 400 even from a guest, who would
    // otherwise get 401.
    auto id = parseID(idText);
    if (!id) {
        http::errorAnswer(res, http::kStatusBadRequest, "Ungültige Portfolio-ID");
        return std::nullopt;
    }

    // The user is identified by the session's name alone; login sets it together with the
    // flag and logout clears both.
    // A storage failure is no answer about the visitor: it is not taken for a guest, nor for
    // someone else's portfolio.
    if (page.session.storageFailed()) {
        http::errorAnswer(res, http::kStatusInternalServerError, "Fehler beim Laden des Benutzers");
        return std::nullopt;
    }
    const std::optional<model::User>& user = page.session.user;
    if (!user) {
        http::errorAnswer(res, http::kStatusUnauthorized, "Benutzer nicht gefunden");
        return std::nullopt;
    }

    // A portfolio of another user and a missing one are answered alike.
    auto portfolio = activities == WithActivities::Yes
                         ? ctx.database.portfolioOfUserWithActivities(*id, user->ID)
                         : ctx.database.portfolioOfUser(*id, user->ID);
    if (!portfolio) {
        // Only NotFound is a refusal (403). Other errors mean that the portfolio could not be
        // read, and a 500 keeps them from looking like missing permission.
        if (portfolio.error().is(platform::ErrorKind::NotFound))
            http::errorAnswer(res, http::kStatusForbidden,
                              "Portfolio nicht gefunden oder keine Berechtigung");
        else
            http::errorAnswer(res, http::kStatusInternalServerError,
                              "Fehler beim Laden des Portfolios");
        return std::nullopt;
    }
    page.portfolio = std::move(*portfolio);
    return page;
}

}  // namespace

std::optional<PortfolioPageRequest> loadPortfolioPage(const app::Context& ctx,
                                                      const http::Request& req,
                                                      http::Response& res) {
    std::string_view rest = req.path;
    constexpr std::string_view prefix = "/portfolio/";
    // "/portfolio/42" leaves "42" for parseID. Nothing after the id is cut off, so
    // "/portfolio/42/x" hands over "42/x" whole.
    if (rest.starts_with(prefix)) rest.remove_prefix(prefix.size());
    return loadPortfolio(ctx, req, res, "PortfolioDetailHandler", rest, WithActivities::Yes);
}

std::optional<PortfolioPageRequest> loadPortfolioPageFromQuery(const app::Context& ctx,
                                                               const http::Request& req,
                                                               http::Response& res,
                                                               std::string_view handlerName,
                                                               WithActivities activities) {
    // loadPortfolio uses the id text only during the call and keeps no view of it, so a temporary
    // value is enough here.
    return loadPortfolio(ctx, req, res, handlerName, http::queryValue(req, "id"), activities);
}

}  // namespace handler
