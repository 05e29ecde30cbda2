/*
 * Answers the dashboard and the portfolio overview. Both start from the session, load the
 * portfolios by its username, and finish through answerPage. The dashboard shows stored values
 * with a transaction count per portfolio, while the overview also loads the activities and lets
 * the edition compute the table from them. A session error is logged and the page is still
 * rendered, from whatever the session info holds.
 */
#include "internal/handler/pages.h"

#include <map>

#include "internal/db/database.h"
#include "internal/edition/edition.h"
#include "internal/handler/page_answer.h"
#include "internal/handler/session_info.h"
#include "internal/handler/user_portfolios.h"
#include "internal/platform/log.h"
#include "internal/web/templates/overview.h"
#include "internal/web/templates/pages.h"

namespace handler {

namespace {

// A signed-in user's dashboard cards, from storage alone: the page makes no outbound request
// (its script asks for the figures afterwards).
std::vector<templates::DashboardCard> dashboardCards(
    const std::vector<db::CountedPortfolio>& list) {
    std::vector<templates::DashboardCard> cards;
    cards.reserve(list.size());
    for (const auto& [p, activities] : list)
        cards.push_back({.id = p.ID,
                         .name = p.Name,
                         .currency = p.BaseCurrency,
                         .description = p.Description,
                         .transactions = activities});
    return cards;
}

// The user's portfolios with their live activities, in the list's order.
std::vector<model::Portfolio> withActivities(db::Database& database,
                                             std::vector<model::Portfolio> list) {
    // Without portfolios there are no ids to ask for, so the query is skipped.
    if (list.empty()) return list;
    std::vector<std::uint64_t> ids;
    ids.reserve(list.size());
    for (const auto& p : list) ids.push_back(p.ID);
    auto activities = database.activitiesOfPortfolios(ids);
    if (!activities) {
        platform::logLine("Error getting activities: {}", activities.error().message);
        // The overview is still shown then, computed from the portfolios as they came in, without
        // the activities that could not be read.
        return list;
    }
    // The pointers refer to elements of list, so list must not grow or be reordered until the loop
    // below is done. An activity whose portfolio is not in the list is dropped.
    std::map<std::uint64_t, model::Portfolio*> byId;
    for (auto& p : list) byId[p.ID] = &p;
    for (auto& a : *activities)
        if (auto it = byId.find(a.PortfolioID); it != byId.end())
            it->second->Activities.push_back(std::move(a));
    return list;
}

}  // namespace

void Handler(const app::Context& ctx, const http::Request& req, http::Response& res) {
    SessionInfo info = getSessionInfo(ctx, req);
    if (info.error) platform::logLine("Session error: {}", info.error->message);
    // The list follows the name alone, whatever the authenticated flag says; the cards, for a
    // signed-in user, come from the same read.
    std::vector<model::Portfolio> portfolios;
    std::vector<templates::DashboardCard> cards;
    if (info.authenticated) {
        auto counted = getUserPortfoliosCounted(ctx.database, info.username);
        // Built before the loop below moves the portfolios out of counted: the cards copy name,
        // currency and description, which could be gone afterwards.
        cards = dashboardCards(counted);
        portfolios.reserve(counted.size());
        for (auto& c : counted) portfolios.push_back(std::move(c.portfolio));
    } else {
        portfolios = getUserPortfolios(ctx.database, info.username);
    }
    platform::logLine("Session values - Auth: {}, Username: {}", info.authenticated, info.username);
    answerPage(res, templates::Result(info.authenticated, info.username, std::move(portfolios),
                                      std::move(cards)));
}

void PortfolioHandler(const app::Context& ctx, const http::Request& req, http::Response& res) {
    SessionInfo info = getSessionInfo(ctx, req);
    if (info.error) platform::logLine("Session error in PortfolioHandler: {}", info.error->message);
    std::vector<model::Portfolio> portfolios = getUserPortfolios(ctx.database, info.username);
    // Guests and sessions without a name get the page without figures, and the early return spares
    // them the activity query.
    if (!info.authenticated || info.username.empty()) {
        answerPage(res,
                   templates::Portfolio(info.authenticated, info.username, std::move(portfolios)));
        return;
    }
    // withActivities takes its list by value, so only a copy is filled; portfolios stays intact
    // and can be moved into the page below.
    templates::OverviewTable table =
        ctx.edition.overviewTable(withActivities(ctx.database, portfolios));
    answerPage(res, templates::PortfolioOverview(info.authenticated, info.username,
                                                 std::move(portfolios), std::move(table)));
}

}  // namespace handler
