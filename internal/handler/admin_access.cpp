/*
 * Guards the cache administration routes and names the process that answers. The caller goes on
 * only after true; after false the response is already complete.
 */
#include "internal/handler/admin_access.h"

#include <unistd.h>

#include <string>

#include "internal/handler/session_info.h"

namespace handler {

const std::string& instanceName() {
    // Built on the first call and then kept for the process's lifetime. If the host name can't be
    // read, the result is like "/4711".
    static const std::string name = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        return std::string(host) + "/" + std::to_string(::getpid());
    }();
    return name;
}

bool admitCacheAdministration(const app::Context& ctx, const http::Request& req,
                              http::Response& res, const char* method, const char* methodMessage) {
    // Set before the checks so that refusals carry it too.
    res.setHeader(kInstanceHeader, instanceName());
    if (req.method != method) {
        http::errorAnswer(res, http::kStatusMethodNotAllowed, methodMessage);
        return false;
    }
    if (!getSessionInfo(ctx, req).authenticated) {
        http::errorAnswer(res, http::kStatusUnauthorized, "Nicht angemeldet");
        return false;
    }
    return true;
}

}  // namespace handler
