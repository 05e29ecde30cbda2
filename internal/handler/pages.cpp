#include "internal/handler/pages.h"

#include <fmt/core.h>

#include <cstdio>

#include "internal/handler/page_answer.h"
#include "internal/handler/session_info.h"
#include "internal/web/templates/pages.h"

namespace handler {

void Handler(const http::Request& req, http::Response& res) {
    SessionInfo info = getSessionInfo(req);
    if (info.error) {
        fmt::print("Session error: {}\n", info.error->message);
        std::fflush(stdout);
    }
    // The list follows the name alone, whatever the authenticated flag says.
    std::vector<model::Portfolio> portfolios = getUserPortfolios(info.username);
    fmt::print("Session values - Auth: {}, Username: {}\n", info.authenticated, info.username);
    std::fflush(stdout);
    answerPage(res, templates::Result(info.authenticated, info.username, std::move(portfolios)));
}

void PortfolioHandler(const http::Request& req, http::Response& res) {
    SessionInfo info = getSessionInfo(req);
    if (info.error) {
        fmt::print("Session error in PortfolioHandler: {}\n", info.error->message);
        std::fflush(stdout);
    }
    std::vector<model::Portfolio> portfolios = getUserPortfolios(info.username);
    answerPage(res, templates::Portfolio(info.authenticated, info.username, std::move(portfolios)));
}

}  // namespace handler
