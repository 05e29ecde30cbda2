/*
 * Reads a user's portfolios by name, either in two steps (user, then portfolios by id) or with
 * counts in one. Each failure becomes an empty list, so a caller cannot tell it from a user
 * without portfolios; the log alone shows the difference.
 */
#include "internal/handler/user_portfolios.h"

#include "internal/platform/log.h"

namespace handler {

std::vector<model::Portfolio> getUserPortfolios(db::Database& database,
                                                const std::string& username) {
    // A guest returns before the database is asked, so no "Error getting user" line is logged.
    if (username.empty()) return {};
    auto user = database.userNamed(username);
    if (!user) {
        platform::logLine("Error getting user: {}", user.error().message);
        return {};
    }
    auto portfolios = database.portfoliosOfUser(user->ID);
    if (!portfolios) {
        platform::logLine("Error getting portfolios: {}", portfolios.error().message);
        return {};
    }
    // Moves the list out of the result, which would otherwise be copied.
    return std::move(*portfolios);
}

std::vector<db::CountedPortfolio> getUserPortfoliosCounted(db::Database& database,
                                                           const std::string& username) {
    if (username.empty()) return {};
    auto counted = database.userPortfoliosCounted(username);
    if (!counted) {
        // The statement reads the user first: no row at all means there is no such user.
        if (counted.error().is(platform::ErrorKind::NotFound))
            platform::logLine("Error getting user: {}", counted.error().message);
        else
            platform::logLine("Error getting portfolios: {}", counted.error().message);
        return {};
    }
    return std::move(*counted);
}

}  // namespace handler
