#include "internal/handler/portfolio_page.h"

#include <string_view>

#include "internal/handler/db.h"
#include "internal/handler/form_values.h"
#include "internal/platform/log.h"

namespace handler {

namespace {

std::optional<PortfolioPageRequest> loadPortfolio(const http::Request& req, http::Response& res,
                                                  std::string_view handlerName,
                                                  std::string_view idText,
                                                  WithActivities activities) {
    PortfolioPageRequest page;
    page.session = getSessionInfo(req);
    if (page.session.error)
        platform::logLine("Session error in {}: {}", handlerName, page.session.error->message);

    auto id = parseID(idText);
    if (!id) {
        http::errorAnswer(res, 400, "Ungültige Portfolio-ID");
        return std::nullopt;
    }

    // The user is identified by the session's name alone; login sets it together with the
    // flag and logout clears both.
    auto user = DB ? DB->firstUser(db::Where{"username = ?", {page.session.username}})
                   : platform::Result<model::User>(platform::fail("no database"));
    if (!user) {
        http::errorAnswer(res, 401, "Benutzer nicht gefunden");
        return std::nullopt;
    }

    // A portfolio of another user and a missing one are answered alike.
    const db::Where owned{"id = ? AND user_id = ?", {*id, user->ID}};
    auto portfolio = activities == WithActivities::Yes ? DB->firstPortfolioWithActivities(owned)
                                                       : DB->firstPortfolio(owned);
    if (!portfolio) {
        http::errorAnswer(res, 403, "Portfolio nicht gefunden oder keine Berechtigung");
        return std::nullopt;
    }
    page.portfolio = std::move(*portfolio);
    return page;
}

}  // namespace

std::optional<PortfolioPageRequest> loadPortfolioPage(const http::Request& req,
                                                      http::Response& res) {
    std::string_view rest = req.path;
    constexpr std::string_view prefix = "/portfolio/";
    if (rest.starts_with(prefix)) rest.remove_prefix(prefix.size());
    return loadPortfolio(req, res, "PortfolioDetailHandler", rest, WithActivities::Yes);
}

std::optional<PortfolioPageRequest> loadPortfolioPageFromQuery(const http::Request& req,
                                                               http::Response& res,
                                                               std::string_view handlerName,
                                                               WithActivities activities) {
    return loadPortfolio(req, res, handlerName, http::queryValue(req, "id"), activities);
}

}  // namespace handler
