#pragma once
// What the form handlers share: the opening checks of every form post.
#include <optional>
#include <string_view>

#include "internal/handler/session_info.h"
#include "internal/platform/http.h"

namespace handler {

// The opening every form handler shares: method (405), session (a failure is logged with the
// handler's name), flag (401), name (400). Answers the first refusal and returns nothing then.
std::optional<SessionInfo> openFormPost(const http::Request& req, http::Response& res,
                                        std::string_view handlerName);

}  // namespace handler
