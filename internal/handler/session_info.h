#pragma once
// Who the visitor is, as every handler reads it: the signed cookie's values, believed only for
// the account the cookie was issued to and only as long as that account's password is the one
// it had then.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "internal/app/context.h"
#include "internal/model/user.h"
#include "internal/platform/http.h"
#include "internal/platform/result.h"
#include "internal/session/session.h"

namespace handler {

// What a handler knows of the visitor: the guest values (false, "") on any failure, with the
// error set when the cookie could not be read or no longer belongs to a live account.
struct SessionInfo {
    bool authenticated = false;
    std::string username;
    std::optional<platform::Error> error;
    // The account the cookie names, read while checking it; absent for a guest.
    std::optional<model::User> user;

    // True when storage failed while the cookie was checked: the visitor is then unknown, which
    // is answered as a failure rather than taken for a guest.
    bool storageFailed() const;
};

SessionInfo getSessionInfo(const app::Context& ctx, const http::Request& req);

// The values a session holds once `user` has signed in: the flag and the name, and beside them
// the account's id and a mark of its stored password hash. A cookie outlives neither the account
// (a new account of the same name has another id) nor a change of its password.
std::map<std::string, nlohmann::json> signedInValues(const model::User& user);
void signIn(session::Session& session, const model::User& user);
// The values logout leaves: not authenticated, no name, nothing of the account.
void signOut(session::Session& session);

}  // namespace handler
