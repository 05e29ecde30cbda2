/*
 * Serves the signed-in user's own account: the page, the password change, the ZIP export and the
 * deletion. Each handler first asks signedInUser with its one accepted method and stops when that
 * yields nothing. The two changing actions then check the form and the current password before
 * they touch the database, deal with the session only after the database step has succeeded, and
 * end in a redirect whose query reports the result.
 */
#include "internal/handler/account.h"

#include <set>

#include "internal/csv/activity_file.h"
#include "internal/db/database.h"
#include "internal/edition/edition.h"
#include "internal/handler/own_data.h"
#include "internal/handler/page_answer.h"
#include "internal/handler/user_portfolios.h"
#include "internal/platform/crypto.h"
#include "internal/platform/log.h"
#include "internal/platform/zip.h"
#include "internal/web/templates/account.h"

namespace handler {

namespace {

// Each portfolio's file under its export name; a second portfolio of the same name gets its id
// added, so that no file of the archive replaces another.
std::string uniqueFileName(const model::Portfolio& p, const platform::Time& now,
                           std::set<std::string>& taken) {
    std::string name = csv::exportFileName(p.Name, now);
    // The insertion both tests and reserves the name: it reports false when an earlier portfolio
    // already holds it.
    if (taken.insert(name).second) return name;
    constexpr std::string_view kSuffix = ".csv";
    std::string stem =
        name.ends_with(kSuffix) ? name.substr(0, name.size() - kSuffix.size()) : name;
    // With "x.csv" taken, the portfolio with id 7 gets "x_7.csv"; the suffix is cut off first so
    // that the id lands before it.
    name = stem + "_" + std::to_string(p.ID) + std::string(kSuffix);
    // The longer name is reserved as well, so that a later portfolio whose plain name equals it is
    // noticed.
    taken.insert(name);
    return name;
}

}  // namespace

void AccountHandler(const app::Context& ctx, const http::Request& req, http::Response& res) {
    auto who = signedInUser(ctx, req, res, "GET", "AccountHandler");
    if (!who) return;
    std::vector<db::CountedPortfolio> counted =
        getUserPortfoliosCounted(ctx.database, who->session.username);
    templates::AccountPage page{
        .username = who->user.Username,
        .email = who->user.Email,
        .portfolios = counted.size(),
        .transactions = 0,
        .passwordChanged = http::queryValue(req, "passwort") == "geaendert"};
    std::vector<model::Portfolio> portfolios;
    // The number of portfolios was taken above, before this loop moves them out of the counted
    // list; afterwards that list holds only emptied portfolios.
    for (auto& c : counted) {
        page.transactions += c.activities;
        portfolios.push_back(std::move(c.portfolio));
    }
    answerPage(res, templates::Account(who->session.authenticated, who->session.username,
                                       std::move(page), std::move(portfolios)));
}

void ChangePasswordHandler(const app::Context& ctx, const http::Request& req, http::Response& res) {
    auto who = signedInUser(ctx, req, res, "POST", "ChangePasswordHandler");
    if (!who) return;
    const std::string current = http::formValue(req, "current_password");
    const std::string next = http::formValue(req, "new_password");
    const std::string repeated = http::formValue(req, "new_password_repeat");
    // The checks of the form alone come first, so a mistyped form is answered without the
    // deliberately slow bcrypt work.
    if (current.empty() || next.empty() || repeated.empty())
        return http::errorAnswer(res, http::kStatusBadRequest, "Alle Felder sind erforderlich");
    if (!longEnoughPassword(next))
        return http::errorAnswer(res, http::kStatusBadRequest, kPasswordTooShort);
    if (next != repeated)
        return http::errorAnswer(res, http::kStatusBadRequest,
                                 "Die neuen Passwörter stimmen nicht überein");
    // The session alone isn't enough for this change: whoever sits at an open browser must also
    // know the current password.
    if (!crypto::bcryptVerify(current, who->user.Password))
        return http::errorAnswer(res, http::kStatusForbidden, "Aktuelles Passwort ist falsch");
    // Bcrypt takes at most 72 bytes, and bytes aren't characters: 40 letters "ü" in UTF-8 are 80
    // bytes and are refused here.
    auto hash = crypto::bcryptHash(next, ctx.random);
    if (!hash)
        return http::errorAnswer(res, http::kStatusBadRequest,
                                 "Passwort darf höchstens 72 Bytes lang sein");

    // The new hash goes into the user record first, because both the save and the session renewal
    // below work from that record.
    who->user.Password = std::move(*hash);
    if (auto saved = ctx.database.save(who->user); !saved) {
        platform::logLine("Error changing password: {}", saved.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Ändern des Passworts");
    }
    platform::logLine("Password changed: User={}", who->user.Username);
    // Every cookie issued before the change now fails; the visitor who changed it gets a new one.
    if (auto renewed = renewSession(ctx, req, res, who->user); !renewed)
        platform::logLine("Error saving session after the password change: {}",
                          renewed.error().message);
    // AccountHandler reads this query value to show that the password was changed. A failed
    // renewal is only logged, since the new password is already stored.
    http::redirect(res, "/account?passwort=geaendert");
}

void AccountExportHandler(const app::Context& ctx, const http::Request& req, http::Response& res) {
    auto who = signedInUser(ctx, req, res, "GET", "AccountExportHandler");
    if (!who) return;
    auto portfolios = ctx.database.portfoliosOfUser(who->user.ID);
    if (!portfolios)
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Laden der Portfolios");

    // The clock is read once, so the file names, the archive's time and the download name agree
    // even when the export runs across midnight.
    const platform::Time now = ctx.clock.now();
    std::set<std::string> taken;
    std::vector<platform::zip::Entry> entries;
    for (const model::Portfolio& p : *portfolios) {
        auto activities = ctx.database.activitiesOfPortfolio(p.ID);
        // One unreadable portfolio ends the whole export with an error, so no archive goes out
        // with a portfolio silently left out. This works because the response stays untouched
        // until the archive is complete.
        if (!activities)
            return http::errorAnswer(res, http::kStatusInternalServerError,
                                     "Fehler beim Laden der Transaktionen");
        entries.push_back(
            {uniqueFileName(p, now, taken),
             csv::writeActivityFile(std::move(*activities), ctx.edition.keepsFeeAndTaxes())});
    }
    // A user without portfolios reaches this point too, with an empty entry list.
    auto archive = platform::zip::archive(entries, now.unixSeconds());
    if (!archive) {
        platform::logLine("Error writing the archive: {}", archive.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Erstellen des Archivs");
    }
    res.status = http::kStatusOK;
    res.setHeader("Content-Disposition",
                  "attachment; filename=\"Quillmere-" + platform::dateText(now) + ".zip\"");
    res.setBody(std::move(*archive), "application/zip");
}

void DeleteAccountHandler(const app::Context& ctx, const http::Request& req, http::Response& res) {
    auto who = signedInUser(ctx, req, res, "POST", "DeleteAccountHandler");
    if (!who) return;
    const std::string password = http::formValue(req, "password");
    if (password.empty())
        return http::errorAnswer(res, http::kStatusBadRequest, "Passwort ist erforderlich");
    // The password is asked for again because the removal below can't be undone.
    if (!crypto::bcryptVerify(password, who->user.Password))
        return http::errorAnswer(res, http::kStatusForbidden, "Falsches Passwort");

    // On failure the handler returns before the session is ended, so the visitor stays signed in
    // and can try again.
    if (auto removed = ctx.database.removeUserForGood(who->user.ID); !removed) {
        platform::logLine("Error deleting account: {}", removed.error().message);
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Löschen des Kontos");
    }
    platform::logLine("Account deleted: ID={}", who->user.ID);
    // The account is gone whatever happens to the cookie: a cookie of an account that no longer
    // exists signs in nowhere, not even as a new account of the same name.
    if (auto ended = endSession(ctx, req, res, "account deletion"); !ended)
        platform::logLine("Error saving session during account deletion: {}",
                          ended.error().message);
    http::redirect(res, "/?konto=geloescht");
}

}  // namespace handler
