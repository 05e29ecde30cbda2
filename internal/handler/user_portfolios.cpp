#include "internal/handler/user_portfolios.h"

#include <fmt/core.h>

#include <cstdio>

#include "internal/handler/db.h"

namespace handler {

std::vector<model::Portfolio> getUserPortfolios(const std::string& username) {
    if (username.empty()) return {};
    if (DB == nullptr) {
        fmt::print("Error getting user: {}\n", "database not open");
        std::fflush(stdout);
        return {};
    }
    auto user = DB->firstUser(db::Where{"username = ?", {username}});
    if (!user) {
        fmt::print("Error getting user: {}\n", user.error().message);
        std::fflush(stdout);
        return {};
    }
    auto portfolios = DB->allPortfolios(db::Where{"user_id = ?", {user->ID}});
    if (!portfolios) {
        fmt::print("Error getting portfolios: {}\n", portfolios.error().message);
        std::fflush(stdout);
        return {};
    }
    return std::move(*portfolios);
}

}  // namespace handler
