#pragma once
// Session cookies made by the running server's own store, so a test can be signed in (or
// forge a session) without going through the login route.
#include <httplib.h>

#include <string>

namespace testsupport {

// "<cookie name>=<encoded session>" carrying these values; a test failure is recorded when the
// store cannot encode them (the value part is then empty).
std::string sessionCookie(const std::string& username, bool authenticated = true);

// A Cookie header with this cookie; no header at all for an empty one (a guest).
httplib::Headers cookieHeader(const std::string& cookie);

}  // namespace testsupport
