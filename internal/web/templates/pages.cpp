/*
 * Joins page contents with the common frame: each function builds its content first, then passes
 * it on to PageLayout with a fixed title.
 */
#include "internal/web/templates/pages.h"

#include "internal/web/templates/components/layout.h"
#include "internal/web/templates/portfolio.h"
#include "internal/web/templates/start.h"

namespace templates {

html::Component Result(bool authenticated, std::string username,
                       std::vector<model::Portfolio> portfolios, std::vector<DashboardCard> cards) {
    // Has to come before the return statement, which moves the username away; the cards are needed
    // by the content alone and can be moved at once.
    html::Component content = DashboardContent(username, std::move(cards));
    return components::PageLayout(authenticated, std::move(username), "Dashboard",
                                  std::move(content), std::move(portfolios));
}

html::Component Portfolio(bool authenticated, std::string username,
                          std::vector<model::Portfolio> portfolios) {
    // Built first for the same reason: the username is moved into the frame below.
    html::Component content = PortfolioContent(username);
    return components::PageLayout(authenticated, std::move(username), "Portfolio",
                                  std::move(content), std::move(portfolios));
}

}  // namespace templates
