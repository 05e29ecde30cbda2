/*
 * Replaces a finished plain-text error with an HTML page that carries its message and status. It
 * works on the response after the page handler has filled it and swaps the body only once
 * rendering has succeeded.
 */
#include "internal/handler/framed_errors.h"

#include "internal/handler/session_info.h"
#include "internal/handler/user_portfolios.h"
#include "internal/platform/log.h"
#include "internal/web/templates/error_page.h"

namespace handler {

bool wantsPage(const http::Request& req) {
    if (req.method != "GET" && req.method != "HEAD") return false;
    return req.header("Accept").find("text/html") != std::string_view::npos;
}

void frameErrorAnswer(const app::Context& ctx, const http::Request& req, http::Response& res) {
    // These tests come before the session and portfolio reads, so a successful answer costs no
    // extra lookups.
    if (res.status < 400 || res.stream || !wantsPage(req)) return;
    if (!res.headers.value("Content-Type").starts_with("text/plain")) return;

    std::string message = res.body;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    SessionInfo info = getSessionInfo(ctx, req);
    auto rendered = html::renderToString(
        templates::ErrorPage(info.authenticated, info.username, res.status, message,
                             getUserPortfolios(ctx.database, info.username)));
    // The plain answer stays when even the frame cannot be had.
    if (!rendered) {
        platform::logLine("Error rendering page: {}", rendered.error().message);
        return;
    }
    // Kept aside because htmlAnswer sets 200; without putting it back, a 404 would reach the
    // browser as a success.
    const int status = res.status;
    http::htmlAnswer(res, std::move(*rendered));
    res.status = status;
}

}  // namespace handler
