#include "internal/handler/admin_access.h"

#include "internal/handler/session_info.h"

namespace handler {

bool admitCacheAdministration(const http::Request& req, http::Response& res, const char* method,
                              const char* methodMessage) {
    if (req.method != method) {
        http::errorAnswer(res, http::kStatusMethodNotAllowed, methodMessage);
        return false;
    }
    if (!getSessionInfo(req).authenticated) {
        http::errorAnswer(res, http::kStatusUnauthorized, "Nicht angemeldet");
        return false;
    }
    return true;
}

}  // namespace handler
