/*
 * Creates accounts and opens and closes sessions. Registration turns the password into a bcrypt
 * hash and stores a new user, leaving the session alone; login reads that user back, verifies the
 * password against the hash and writes the session cookie; logout leaves the cookie work to
 * endSession. The handlers keep no state of their own: database, sessions and random source come
 * in with the context. A refusal fills the response and returns at once, so the closing redirect
 * is reached only when the steps before it succeeded.
 */
#include "internal/handler/auth.h"

#include "internal/db/database.h"
#include "internal/handler/own_data.h"
#include "internal/handler/session_info.h"
#include "internal/model/user.h"
#include "internal/platform/crypto.h"
#include "internal/platform/log.h"
#include "internal/session/session.h"

namespace handler {

// The checks on the fields come before the hashing, since bcrypt is slow by design, and the insert
// comes last, so a refused form stores nothing.
void RegisterHandler(const app::Context& ctx, const http::Request& req, http::Response& res) {
    if (req.method != "POST")
        return http::errorAnswer(res, http::kStatusMethodNotAllowed, "Nur POST erlaubt");

    std::string username = http::formValue(req, "username");
    std::string email = http::formValue(req, "email");
    std::string password = http::formValue(req, "password");
    if (username.empty() || email.empty() || password.empty())
        return http::errorAnswer(res, http::kStatusBadRequest, "Alle Felder sind erforderlich");
    // Asked after the empty check, so that a missing password gets the message about required
    // fields and not the one about length.
    if (!longEnoughPassword(password))
        return http::errorAnswer(res, http::kStatusBadRequest, kPasswordTooShort);

    auto hash = crypto::bcryptHash(password, ctx.random);
    if (!hash)
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Hashen des Passworts");

    model::User user;
    user.Username = username;
    user.Email = email;
    user.Password = std::move(*hash);
    if (auto inserted = ctx.database.insert(user); !inserted) {
        // A taken name or address is the visitor's to change, not a fault of ours: say which,
        // instead of the storage engine's text. Asked after the failed insert, so that two
        // registrations racing for one name are answered alike.
        if (ctx.database.userNamed(username))
            return http::errorAnswer(res, http::kStatusConflict, "Benutzername bereits vergeben");
        // Reached only when no user was found by name, so a visitor whose name and address are
        // both taken hears about the name first. When neither lookup finds a user, the answer is a
        // 500.
        if (ctx.database.userWithEmail(email))
            return http::errorAnswer(res, http::kStatusConflict,
                                     "E-Mail-Adresse bereits registriert");
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Speichern des Users: " + inserted.error().message);
    }

    http::redirect(res, "/");
}

void LoginHandler(const app::Context& ctx, const http::Request& req, http::Response& res) {
    if (req.method != "POST")
        return http::errorAnswer(res, http::kStatusMethodNotAllowed, "Nur POST erlaubt");

    std::string username = http::formValue(req, "username");
    std::string password = http::formValue(req, "password");
    if (username.empty() || password.empty())
        return http::errorAnswer(res, http::kStatusBadRequest, "Alle Felder sind erforderlich");

    auto user = ctx.database.userNamed(username);
    if (!user) return http::errorAnswer(res, http::kStatusUnauthorized, "Benutzer nicht gefunden");

    // A bcrypt hash carries its own salt, so hashing the password anew and comparing the texts
    // would not match; the check has to start from the stored hash.
    if (!crypto::bcryptVerify(password, user->Password))
        return http::errorAnswer(res, http::kStatusUnauthorized, "Falsches Passwort");

    session::Registry sessions(ctx.sessions, req);
    session::GetResult& got = sessions.get(session::kCookieName);
    // A cookie that no longer verifies (typically one signed before the last restart) must not
    // lock the visitor out: log it and log in with the fresh session, whose cookie replaces the
    // stale one.
    if (got.error) platform::logLine("Error getting session: {}", got.error->message);

    // A reference, not a copy: signIn changes the session held by got, and save below writes that
    // same one.
    session::Session& s = got.session;
    signIn(s, *user);
    platform::logLine("Setting session values - Auth: {}, Username: {}", true, username);
    platform::logLine("Session ID before save: {}", s.id());

    // Has to come before the redirect: save puts the cookie into res, and without it the visitor
    // would reach the dashboard still signed out.
    if (auto saved = sessions.save(res, s); !saved) {
        platform::logLine("Error saving session: {}", saved.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Speichern der Session");
    }
    platform::logLine("Session saved successfully with ID: {}", s.id());

    http::redirect(res, "/");
}

void LogoutHandler(const app::Context& ctx, const http::Request& req, http::Response& res) {
    // A cookie that did not verify is no error here, as endSession logs and replaces it; only a
    // failed save leads to the 500.
    if (auto saved = endSession(ctx, req, res, "logout"); !saved) {
        platform::logLine("Error saving session during logout: {}", saved.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError, "Fehler beim Logout");
    }
    platform::logLine("Session successfully logged out");

    http::redirect(res, "/");
}

}  // namespace handler
