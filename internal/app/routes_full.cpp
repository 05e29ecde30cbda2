#include "internal/app/routes.h"
#include "internal/handler/pages.h"
#include "internal/handler/auth.h"

namespace app {

std::vector<http::Route> routeTable() {
    return {
        {"/", handler::Handler},
        {"/portfolio", handler::PortfolioHandler},
        {"/user/register", handler::RegisterHandler},
        {"/user/login", handler::LoginHandler},
        {"/user/logout", handler::LogoutHandler},
    };
}

}  // namespace app
