/*
 * Guards the routes that work on a visitor's own data and rewrites the session cookie when the
 * login state changes. ownPortfolio builds on signedInUser: the first refusal fills the response
 * and returns an empty optional, which the caller must take as the end of the request. endSession
 * and renewSession share one pattern: fetch the session, change it, then save it into the
 * response. They return a failed save to the caller, who has to answer it.
 */
#include "internal/handler/own_data.h"

#include <algorithm>

#include "internal/db/database.h"
#include "internal/handler/form_values.h"
#include "internal/platform/log.h"
#include "internal/session/session.h"

namespace handler {

std::optional<SignedInUser> signedInUser(const app::Context& ctx, const http::Request& req,
                                         http::Response& res, std::string_view method,
                                         std::string_view handlerName) {
    // Comes before the session is read, so a wrong method costs no session lookup.
    if (req.method != method) {
        http::errorAnswer(res, http::kStatusMethodNotAllowed,
                          method == "GET" ? "Nur GET erlaubt" : "Nur POST erlaubt");
        return std::nullopt;
    }
    SignedInUser who;
    who.session = getSessionInfo(ctx, req);
    if (who.session.error)
        platform::logLine("Session error in {}: {}", handlerName, who.session.error->message);
    // A storage failure says nothing about the visitor and is not taken for a guest.
    if (who.session.storageFailed()) {
        http::errorAnswer(res, http::kStatusInternalServerError, "Fehler beim Laden des Benutzers");
        return std::nullopt;
    }
    // A cookie of a deleted account, or one from before a password change, names nobody any
    // more: that visitor is a guest.
    if (!who.session.authenticated || !who.session.user) {
        http::errorAnswer(res, http::kStatusUnauthorized, "Nicht angemeldet");
        return std::nullopt;
    }
    // A copy, so that the session info in who stays complete; the test above makes sure there is a
    // user to copy.
    who.user = *who.session.user;
    return who;
}

std::optional<OwnPortfolio> ownPortfolio(const app::Context& ctx, const http::Request& req,
                                         http::Response& res, std::string_view method,
                                         std::string_view handlerName, std::string_view idText,
                                         bool withActivities) {
    auto who = signedInUser(ctx, req, res, method, handlerName);
    if (!who) return std::nullopt;
    auto id = parseID(idText);
    if (!id) {
        http::errorAnswer(res, http::kStatusBadRequest, "Ungültige Portfolio-ID");
        return std::nullopt;
    }
    auto portfolio = withActivities ? ctx.database.portfolioWithActivities(*id)
                                    : ctx.database.portfolioById(*id);
    if (!portfolio) {
        // Only a portfolio reported as missing is a 404; any other failed read says nothing about
        // whether it exists and becomes a 500.
        if (portfolio.error().is(platform::ErrorKind::NotFound))
            http::errorAnswer(res, http::kStatusNotFound, "Portfolio nicht gefunden");
        else
            http::errorAnswer(res, http::kStatusInternalServerError,
                              "Fehler beim Laden des Portfolios");
        return std::nullopt;
    }
    // Tested after loading, as the owner is known only from the record; until it matches, nothing
    // of the portfolio is returned.
    if (portfolio->UserID != who->user.ID) {
        http::errorAnswer(res, http::kStatusForbidden, "Keine Berechtigung für dieses Portfolio");
        return std::nullopt;
    }
    return OwnPortfolio{std::move(*who), std::move(*portfolio)};
}

// Counting bytes would let short passwords with umlauts pass: "müßig12" has nine bytes in UTF-8
// but seven characters, and is refused.
bool longEnoughPassword(std::string_view password) {
    // UTF-8: every byte but the continuation bytes begins a character.
    const auto characters = std::ranges::count_if(
        password, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return static_cast<std::size_t>(characters) >= kMinPasswordLength;
}

platform::Result<void> endSession(const app::Context& ctx, const http::Request& req,
                                  http::Response& res, std::string_view where) {
    session::Registry sessions(ctx.sessions, req);
    session::GetResult& got = sessions.get(session::kCookieName);
    if (got.error) platform::logLine("Error getting session in {}: {}", where, got.error->message);
    session::Session& s = got.session;
    signOut(s);
    // Has to be set before save, which writes the cookie; a negative age is what makes the browser
    // delete it.
    s.options().maxAge = -1;
    return sessions.save(res, s);
}

// A cookie from before a password change names nobody any more, so without this step the visitor
// who changed it would be a guest on the next request.
platform::Result<void> renewSession(const app::Context& ctx, const http::Request& req,
                                    http::Response& res, const model::User& user) {
    session::Registry sessions(ctx.sessions, req);
    session::Session& s = sessions.get(session::kCookieName).session;
    signIn(s, user);
    return sessions.save(res, s);
}

}  // namespace handler
