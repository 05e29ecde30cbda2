#pragma once
// Session cookies made by the running server's own store, so a test can be signed in (or
// forge a session) without going through the login route.
#include <httplib.h>

#include <string>

#include "test_server.h"

namespace testsupport {

// "<cookie name>=<encoded session>" with this flag and name, issued to the stored account of
// that name as login issues it; for a name without an account, the flag and the name alone. A
// test failure is recorded when the store cannot encode them (the value part is then empty).
std::string sessionCookie(const TestServer& server, const std::string& username,
                          bool authenticated = true);

// A Cookie header with this cookie; no header at all for an empty one (a guest).
httplib::Headers cookieHeader(const std::string& cookie);

}  // namespace testsupport
