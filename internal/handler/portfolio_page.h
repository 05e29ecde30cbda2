#pragma once
// The part of the portfolio page handler that both programs share: who asks, for which
// portfolio, and whether it is theirs.
#include <optional>
#include <string>
#include <string_view>

#include "internal/app/context.h"
#include "internal/handler/session_info.h"
#include "internal/model/portfolio.h"
#include "internal/platform/http.h"
#include "internal/web/templates/portfolio_detail.h"

namespace handler {

struct PortfolioPageRequest {
    SessionInfo session;
    model::Portfolio portfolio;  // with its live activities in ascending id order, if asked
};

enum class WithActivities { Yes, No };

// Reads the session (a failure is logged and the request goes on as a guest's), the id from the
// path, the user by the session's name and the portfolio of that user with its activities. On
// the first refusal answers it (400, 401 or 403; 500 when the storage fails) and returns
// nothing.
std::optional<PortfolioPageRequest> loadPortfolioPage(const app::Context& ctx,
                                                      const http::Request& req,
                                                      http::Response& res);

// The same checks and answers for the pages beside the portfolio page that name the portfolio
// in their query ("?id=N"); `handlerName` names the handler in the session error line. A page
// that reads the activities its own way leaves them unread.
std::optional<PortfolioPageRequest> loadPortfolioPageFromQuery(
    const app::Context& ctx, const http::Request& req, http::Response& res,
    std::string_view handlerName, WithActivities activities = WithActivities::Yes);

// The converted cells of a transaction list, as each program's edition fills them; the cells own
// what they ask. `splits` counts the portfolio's activities as its
// figures do.
struct TransactionCells {
    templates::ConvertedCell price;
    templates::ConvertedCell total;
    model::SplitBook splits;
};

}  // namespace handler
