#pragma once
// Accounts: registration, login and logout. Each ends with a redirect to the dashboard or a
// plain-text error answer.
#include "internal/app/context.h"
#include "internal/platform/http.h"

namespace handler {

// POST only: creates a user with a bcrypt hash of the password; does not log in.
void RegisterHandler(const app::Context& ctx, const http::Request& req, http::Response& res);
// POST only: checks the user name and password and writes the signed session cookie.
void LoginHandler(const app::Context& ctx, const http::Request& req, http::Response& res);
// Any method: writes a logged-out session in a cookie the browser deletes at once.
void LogoutHandler(const app::Context& ctx, const http::Request& req, http::Response& res);

}  // namespace handler
