/*
 * Runs the checks that stand before the actual work of a form handler. openFormPost settles who is
 * asking, and the username it returns is what postedPortfolio needs to look up the portfolio the
 * form names. Both fill the response themselves on a refusal, so a caller that gets an empty
 * optional must return without writing another answer.
 */
#include "internal/handler/form_post.h"

#include "internal/db/database.h"
#include "internal/handler/form_values.h"
#include "internal/platform/log.h"

namespace handler {

std::optional<SessionInfo> openFormPost(const app::Context& ctx, const http::Request& req,
                                        http::Response& res, std::string_view handlerName) {
    if (req.method != "POST") {
        http::errorAnswer(res, http::kStatusMethodNotAllowed, "Nur POST erlaubt");
        return std::nullopt;
    }
    SessionInfo info = getSessionInfo(ctx, req);
    if (info.error) platform::logLine("Session error in {}: {}", handlerName, info.error->message);
    // Stands before the sign-in check so that a storage failure is answered as a 500 and not
    // mistaken for a missing login.
    if (info.storageFailed()) {
        http::errorAnswer(res, http::kStatusInternalServerError, "Fehler beim Laden des Benutzers");
        return std::nullopt;
    }
    if (!info.authenticated) {
        http::errorAnswer(res, http::kStatusUnauthorized, "Nicht angemeldet");
        return std::nullopt;
    }
    if (info.username.empty()) {
        http::errorAnswer(res, http::kStatusBadRequest, "Benutzer nicht gefunden");
        return std::nullopt;
    }
    return info;
}

std::optional<model::Portfolio> postedPortfolio(const app::Context& ctx, http::Response& res,
                                                std::string_view idText,
                                                const std::string& username,
                                                std::source_location loc) {
    auto id = parseID(idText);
    if (!id) {
        http::errorAnswer(res, http::kStatusBadRequest, "Ungültige Portfolio-ID");
        return std::nullopt;
    }
    // The owner is part of the lookup, so this function need not compare users itself; loc is
    // handed on to name the caller in the log.
    auto portfolio = ctx.database.portfolioOwnedBy(*id, username, loc);
    if (!portfolio) {
        http::errorAnswer(res, http::kStatusBadRequest,
                          "Portfolio nicht gefunden oder keine Berechtigung");
        return std::nullopt;
    }
    return std::move(*portfolio);
}

}  // namespace handler
