/*
 * Resolves the visitor from the session, fills each of the user's portfolios with its activities
 * and renders them all as one page; a guest or a failed load gets an error answer instead.
 */
#include "internal/handler/securities.h"

#include "internal/db/database.h"
#include "internal/handler/page_answer.h"
#include "internal/handler/session_info.h"
#include "internal/handler/user_portfolios.h"
#include "internal/platform/log.h"
#include "internal/web/templates/securities.h"

namespace handler {

void SecuritiesHandler(const app::Context& ctx, const http::Request& req, http::Response& res) {
    SessionInfo info = getSessionInfo(ctx, req);
    if (info.error)
        platform::logLine("Session error in SecuritiesHandler: {}", info.error->message);
    // A session error leaves the guest values in place, so it ends here too.
    if (!info.authenticated || info.username.empty())
        return http::errorAnswer(res, http::kStatusUnauthorized, "Nicht angemeldet");

    std::vector<model::Portfolio> portfolios = getUserPortfolios(ctx.database, info.username);
    for (model::Portfolio& p : portfolios) {
        auto loaded = ctx.database.portfolioWithActivities(p.ID);
        // One failed load abandons the whole page rather than showing an incomplete list.
        if (!loaded)
            return http::errorAnswer(res, http::kStatusInternalServerError,
                                     "Fehler beim Laden der Transaktionen");
        p.Activities = std::move(loaded->Activities);
    }
    answerPage(res,
               templates::Securities(info.authenticated, info.username, std::move(portfolios)));
}

}  // namespace handler
