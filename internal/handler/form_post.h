#pragma once
// What the form handlers share: the opening checks of every form post.
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "internal/app/context.h"
#include "internal/handler/session_info.h"
#include "internal/model/portfolio.h"
#include "internal/platform/http.h"

namespace handler {

// The opening every form handler shares: method (405), session (a failure is logged with the
// handler's name; storage failing while it is checked is a 500), flag (401), name (400). A
// session that passes names a live account (SessionInfo::user). Answers the first refusal and
// returns nothing then.
std::optional<SessionInfo> openFormPost(const app::Context& ctx, const http::Request& req,
                                        http::Response& res, std::string_view handlerName);

// The portfolio a form names by `idText`, when it is one of the user's: 400 "Ungültige
// Portfolio-ID" for a text that is no id, 400 "Portfolio nicht gefunden oder keine Berechtigung"
// for a portfolio that is missing, another user's or cannot be read. Answers the refusal and
// returns nothing then. A failed lookup is logged with the caller's place.
std::optional<model::Portfolio> postedPortfolio(
    const app::Context& ctx, http::Response& res, std::string_view idText,
    const std::string& username, std::source_location loc = std::source_location::current());

}  // namespace handler
