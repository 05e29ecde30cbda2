#pragma once
// What the routes of one's own data share: who asks (signed in, and still a user), for which of
// their portfolios, and the rule for new passwords. The checks run in a fixed order and answer
// the first refusal: the method (405), the session (401), the input (400), then whether the
// portfolio exists (404) and is the visitor's (403).
#include <optional>
#include <string>
#include <string_view>

#include "internal/app/context.h"
#include "internal/handler/session_info.h"
#include "internal/model/portfolio.h"
#include "internal/model/user.h"
#include "internal/platform/http.h"

namespace handler {

struct SignedInUser {
    SessionInfo session;
    model::User user;
};

// The method must be `method` ("GET" or "POST"); the visitor must be signed in as a live user.
// `handlerName` names the handler in the session error line.
std::optional<SignedInUser> signedInUser(const app::Context& ctx, const http::Request& req,
                                         http::Response& res, std::string_view method,
                                         std::string_view handlerName);

struct OwnPortfolio {
    SignedInUser who;
    model::Portfolio portfolio;  // with its live activities when asked for
};

// signedInUser, then the portfolio `idText` names, which must be live and the visitor's.
std::optional<OwnPortfolio> ownPortfolio(const app::Context& ctx, const http::Request& req,
                                         http::Response& res, std::string_view method,
                                         std::string_view handlerName, std::string_view idText,
                                         bool withActivities);

// The shortest new password, counted in characters.
inline constexpr std::size_t kMinPasswordLength = 8;
inline constexpr std::string_view kPasswordTooShort = "Passwort muss mindestens 8 Zeichen haben";
// Whether a new password is long enough. Accounts made before the rule keep their passwords:
// only registration and the change of a password ask.
bool longEnoughPassword(std::string_view password);

// Ends the visitor's session as logout does: the cookie says logged out and is deleted at once.
// A cookie that did not verify is logged as met `where` and replaced all the same.
platform::Result<void> endSession(const app::Context& ctx, const http::Request& req,
                                  http::Response& res, std::string_view where);
// Writes the visitor a fresh cookie for `user` as it is stored now (after its password changed).
platform::Result<void> renewSession(const app::Context& ctx, const http::Request& req,
                                    http::Response& res, const model::User& user);

}  // namespace handler
