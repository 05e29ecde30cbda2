#include "session_cookie.h"

#include <gtest/gtest.h>

#include "internal/session/session.h"

namespace testsupport {

std::string sessionCookie(const std::string& username, bool authenticated) {
    auto value = session::globalStore()->encode(
        session::kCookieName, {{"authenticated", authenticated}, {"username", username}});
    EXPECT_TRUE(value);
    return std::string(session::kCookieName) + "=" + value.value_or("");
}

httplib::Headers cookieHeader(const std::string& cookie) {
    httplib::Headers headers;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    return headers;
}

}  // namespace testsupport
