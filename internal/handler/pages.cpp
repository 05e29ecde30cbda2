#include "internal/handler/pages.h"

#include "internal/handler/page_answer.h"
#include "internal/handler/session_info.h"
#include "internal/platform/log.h"
#include "internal/web/templates/pages.h"

namespace handler {

void Handler(const http::Request& req, http::Response& res) {
    SessionInfo info = getSessionInfo(req);
    if (info.error) platform::logLine("Session error: {}", info.error->message);
    // The list follows the name alone, whatever the authenticated flag says.
    std::vector<model::Portfolio> portfolios = getUserPortfolios(info.username);
    platform::logLine("Session values - Auth: {}, Username: {}", info.authenticated, info.username);
    answerPage(res, templates::Result(info.authenticated, info.username, std::move(portfolios)));
}

void PortfolioHandler(const http::Request& req, http::Response& res) {
    SessionInfo info = getSessionInfo(req);
    if (info.error) platform::logLine("Session error in PortfolioHandler: {}", info.error->message);
    std::vector<model::Portfolio> portfolios = getUserPortfolios(info.username);
    answerPage(res, templates::Portfolio(info.authenticated, info.username, std::move(portfolios)));
}

}  // namespace handler
