#include "internal/handler/session_info.h"

#include "internal/session/session.h"

namespace handler {

SessionInfo getSessionInfo(const http::Request& req) {
    SessionInfo info;
    const session::Store* store = session::globalStore();
    if (!store) {
        info.error = platform::Error{"session store not initialised"};
        return info;
    }
    session::GetResult got = store->get(req, session::kCookieName);
    if (got.error) {
        info.error = got.error;
        return info;
    }
    info.authenticated = got.session.boolValue("authenticated");
    info.username = got.session.textValue("username");
    return info;
}

}  // namespace handler
