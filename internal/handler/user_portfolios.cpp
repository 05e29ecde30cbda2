#include "internal/handler/user_portfolios.h"

#include "internal/db/executor.h"
#include "internal/handler/db.h"
#include "internal/platform/log.h"

namespace handler {

std::vector<model::Portfolio> getUserPortfolios(const std::string& username) {
    if (username.empty()) return {};
    if (DB == nullptr) {
        platform::logLine("Error getting user: {}", "database not open");
        return {};
    }
    auto user = DB->firstUser(db::Where{"username = ?", {username}});
    if (!user) {
        platform::logLine("Error getting user: {}", user.error().message);
        return {};
    }
    auto portfolios = DB->allPortfolios(db::Where{"user_id = ?", {user->ID}});
    if (!portfolios) {
        platform::logLine("Error getting portfolios: {}", portfolios.error().message);
        return {};
    }
    return std::move(*portfolios);
}

std::vector<db::CountedPortfolio> getUserPortfoliosCounted(const std::string& username) {
    if (username.empty()) return {};
    if (DB == nullptr) {
        platform::logLine("Error getting user: {}", "database not open");
        return {};
    }
    auto counted = DB->userPortfoliosCounted(username);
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
