#include "internal/handler/form_post.h"

#include "internal/currency/currency_codes.h"
#include "internal/platform/log.h"

namespace handler {

std::optional<SessionInfo> openFormPost(const http::Request& req, http::Response& res,
                                        std::string_view handlerName) {
    if (req.method != "POST") {
        http::errorAnswer(res, http::kStatusMethodNotAllowed, "Nur POST erlaubt");
        return std::nullopt;
    }
    SessionInfo info = getSessionInfo(req);
    if (info.error) platform::logLine("Session error in {}: {}", handlerName, info.error->message);
    if (!info.authenticated) {
        http::errorAnswer(res, http::kStatusUnauthorized, "Nicht angemeldet");
        return std::nullopt;
    }
    if (info.username.empty()) {
        http::errorAnswer(res, http::kStatusBadRequest, "Benutzer nicht gefunden");
        return std::nullopt;
    }
    return info;
}

std::string currencyOrBaseCurrency(const platform::Result<std::string>& reported,
                                   const std::string& stock, const std::string& baseCurrency) {
    if (reported && util::isKnownCurrency(*reported)) return *reported;
    // A code outside the known ones would be stored with the row and asked of the rate services
    // on every view; what the service sent is not repeated in the log.
    platform::logLine(
        "Warning: Could not fetch currency for stock {}: {}. Using portfolio base currency.", stock,
        reported ? std::string("no known currency code in the answer") : reported.error().message);
    return baseCurrency;
}

}  // namespace handler
