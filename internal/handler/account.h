#pragma once
// One's own account: the page "Mein Konto", the change of password, the download of everything
// as one ZIP archive (one transaction file per portfolio) and the deletion of the account for
// good. Both programs serve them.
#include "internal/app/context.h"
#include "internal/platform/http.h"

namespace handler {

// GET "/account": the account page.
void AccountHandler(const app::Context& ctx, const http::Request& req, http::Response& res);
// POST "/account/password": `current_password`, `new_password`, `new_password_repeat`; 303 to
// "/account?passwort=geaendert".
void ChangePasswordHandler(const app::Context& ctx, const http::Request& req, http::Response& res);
// GET "/account/export": the ZIP archive of all portfolios.
void AccountExportHandler(const app::Context& ctx, const http::Request& req, http::Response& res);
// POST "/account/delete": `password`; removes the user with all portfolios and transactions,
// ends the session and sends the visitor to "/".
void DeleteAccountHandler(const app::Context& ctx, const http::Request& req, http::Response& res);

}  // namespace handler
