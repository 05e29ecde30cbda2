#include "internal/handler/session_info.h"

#include "internal/db/database.h"
#include "internal/platform/crypto.h"

namespace handler {

namespace {

constexpr const char* kUserIdKey = "userId";
constexpr const char* kPasswordMarkKey = "passwordMark";

// A mark of the stored hash rather than the hash: the cookie is signed, not encrypted, and the
// hash is not the visitor's to read. Changing the password changes the hash (a fresh salt even
// for the same password), and with it the mark.
std::string passwordMark(const std::string& storedHash) {
    return crypto::base64UrlEncode(crypto::sha384("session password|" + storedHash).substr(0, 12));
}

bool issuedTo(const std::map<std::string, nlohmann::json>& values, const model::User& user) {
    auto id = values.find(kUserIdKey);
    auto mark = values.find(kPasswordMarkKey);
    return id != values.end() && id->second.is_number_unsigned() &&
           id->second.get<std::uint64_t>() == user.ID && mark != values.end() &&
           mark->second.is_string() &&
           crypto::constantTimeEqual(mark->second.get<std::string>(), passwordMark(user.Password));
}

// The live account a session's cookie was issued to.
platform::Result<model::User> accountOf(db::Database& database, const session::Session& session,
                                        const std::string& username) {
    auto user = database.userNamed(username);
    if (!user) {
        if (user.error().is(platform::ErrorKind::NotFound))
            return platform::fail(platform::ErrorKind::NotFound,
                                  "session: the account it was issued to no longer exists");
        return platform::wrap("session: the account could not be read: ", user.error());
    }
    if (!issuedTo(session.values(), *user))
        return platform::fail(platform::ErrorKind::Forbidden,
                              "session: issued to another account or before its password changed");
    return std::move(*user);
}

}  // namespace

bool SessionInfo::storageFailed() const {
    return error && !error->is(platform::ErrorKind::InvalidInput) &&
           !error->is(platform::ErrorKind::NotFound) && !error->is(platform::ErrorKind::Forbidden);
}

SessionInfo getSessionInfo(const app::Context& ctx, const http::Request& req) {
    SessionInfo info;
    session::GetResult got = ctx.sessions.get(req, session::kCookieName);
    if (got.error) {
        // Whatever the store refused came from the visitor.
        info.error = platform::Error{got.error->message, platform::ErrorKind::InvalidInput};
        return info;
    }
    std::string username = got.session.textValue("username");
    if (!username.empty()) {
        auto user = accountOf(ctx.database, got.session, username);
        if (!user) {
            info.error = user.error();
            return info;
        }
        info.user = std::move(*user);
    }
    info.authenticated = got.session.boolValue("authenticated");
    info.username = std::move(username);
    return info;
}

std::map<std::string, nlohmann::json> signedInValues(const model::User& user) {
    return {{"authenticated", true},
            {"username", user.Username},
            {kUserIdKey, user.ID},
            {kPasswordMarkKey, passwordMark(user.Password)}};
}

void signIn(session::Session& session, const model::User& user) {
    for (auto& [key, value] : signedInValues(user)) session.set(key, std::move(value));
}

void signOut(session::Session& session) {
    session.set("authenticated", false);
    session.set("username", "");
    session.erase(kUserIdKey);
    session.erase(kPasswordMarkKey);
}

}  // namespace handler
