/*
 * Assembles session values, has the running server's store encode them, and turns the result into
 * a request header, so the server can decode the cookie with its own key.
 */
#include "session_cookie.h"

#include <gtest/gtest.h>

#include "internal/db/database.h"
#include "internal/handler/session_info.h"
#include "internal/session/session.h"

namespace testsupport {

std::string sessionCookie(const TestServer& server, const std::string& username,
                          bool authenticated) {
    std::map<std::string, nlohmann::json> values{{"username", username}};
    // The account's values replace the whole map, so the flag must be set after this; with false,
    // a stored user's cookie carries the account's values but is not authenticated.
    if (auto user = server.db().userNamed(username)) values = handler::signedInValues(*user);
    values["authenticated"] = authenticated;
    auto value = server.context().sessions.encode(session::kCookieName, values);
    EXPECT_TRUE(value);
    return std::string(session::kCookieName) + "=" + value.value_or("");
}

httplib::Headers cookieHeader(const std::string& cookie) {
    httplib::Headers headers;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    return headers;
}

}  // namespace testsupport
