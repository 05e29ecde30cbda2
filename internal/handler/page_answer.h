#pragma once
// Pages are rendered completely before anything is sent, so a failure half-way can still be
// answered with a clean error instead of a truncated document.
#include "internal/platform/html.h"
#include "internal/platform/http.h"

namespace handler {

// The answer to a failed render (500, plain text).
inline constexpr std::string_view kRenderFailedMessage = "Seite konnte nicht gerendert werden";

// Renders `page` into a buffer; answers 200 text/html with it, or 500 with the message above
// (and a log line naming the error) when rendering fails.
void answerPage(http::Response& res, const html::Component& page);

}  // namespace handler
