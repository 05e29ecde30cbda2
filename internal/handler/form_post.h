#pragma once
// What the form handlers share: the opening checks of every form post, and the trading currency
// of a symbol with the portfolio's base currency as the fallback.
#include <optional>
#include <string>
#include <string_view>

#include "internal/handler/session_info.h"
#include "internal/platform/http.h"
#include "internal/platform/result.h"

namespace handler {

// The opening every form handler shares: method (405), session (a failure is logged with the
// handler's name), flag (401), name (400). Answers the first refusal and returns nothing then.
std::optional<SessionInfo> openFormPost(const http::Request& req, http::Response& res,
                                        std::string_view handlerName);

// The currency the quote service reported for the symbol, or the portfolio's base currency with
// the warning line when it could not tell or named no known code; a failing service never
// refuses a transaction.
std::string currencyOrBaseCurrency(const platform::Result<std::string>& reported,
                                   const std::string& stock, const std::string& baseCurrency);

}  // namespace handler
