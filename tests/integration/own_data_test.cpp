// One's own data through the real server: who may use each of the new routes (a table of every
// refusal), renaming and describing a portfolio, its soft deletion with the confirmation that
// names it, the change of password, the archive of everything, and the deletion of an account,
// checked in the database file itself.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "internal/platform/zip.h"
#include "portfolio_world.h"
#include "postgres_database.h"

namespace {

using testsupport::BrowserSession;

// Rows of the database file, read with a connection of our own rather than through the server;
// every parameter of the statement is bound to `bound`.
long long countRows(const std::string& file, const std::string& sql, long long bound) {
    // Opened read-only, so the check can neither change the file nor create a missing one and then
    // count in it.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    // SQLite numbers parameters from 1. Binding the same value to all of them lets a statement
    // without a real parameter end in "? = ?", which is then true.
    for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) sqlite3_bind_int64(st, i, bound);
    // Stays -1 if no row can be read, so a statement that failed cannot pass for a count of 0.
    long long n = -1;
    if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    // The statement has to be finalized first, because sqlite3_close refuses to close a connection
    // with open statements. Both calls accept a null pointer, which is what a failed open or
    // prepare may leave behind.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// Adds bert, a second signed-in user with a portfolio of his own, to the world of the base class.
// He is there to be refused access to, and to show that what anna does leaves his data alone.
class OwnData : public testsupport::PortfolioWorld {
  protected:
    void SetUp() override {
        PortfolioWorld::SetUp();
        // A fatal failure in the base SetUp leaves just that function. Without this check the
        // lines below would go on to use a session that may not exist.
        if (HasFatalFailure()) return;
        quotes.answer("/v8/finance/chart/SAP", {200, testsupport::chartAnswer("EUR", {120})});
        // The angle brackets in the name make the tests notice missing HTML escaping in the pages
        // and show how a file name is derived from it in the archive.
        depot = createPortfolio(*anna, "Depot <Haupt>", "EUR", "Langfristig");
        // An id of 0 stands for a portfolio that could not be created.
        ASSERT_NE(depot, 0u);
        bert = std::make_unique<BrowserSession>("127.0.0.1", server->port());
        ASSERT_TRUE(bert->signIn("bert"));
        bertsDepot = createPortfolio(*bert, "Bert", "EUR");
    }

    // The file of the running server, for countRows. It exists only when the run does not use
    // PostgreSQL.
    std::string dbFile() const { return server->dataDir() + "/portfolio.db"; }

    std::string id(std::uint64_t n) const { return std::to_string(n); }

    std::unique_ptr<BrowserSession> bert;
    std::uint64_t depot = 0, bertsDepot = 0;
};

TEST_F(OwnData, EveryNewRouteRefusesInTheOrderOfItsChecks) {
    const std::string mine = id(depot), others = id(bertsDepot);
    // A row has a label, the request, the expected status and the expected message. The requests
    // are lambdas that refer to the two ids above, so the table must be used while these are in
    // scope. Within a route, rows mostly differ from an acceptable request in one point, so the
    // answer tells which check refused it.
    const testsupport::RefusalCase cases[] = {
        // The portfolio's settings page.
        {"settings: POST", [&] { return anna->post("/portfolio/settings?id=" + mine, {}); }, 405,
         "Nur GET erlaubt"},
        {"settings: guest", [&] { return guest->get("/portfolio/settings?id=" + mine); }, 401,
         "Nicht angemeldet"},
        {"settings: bad id", [&] { return anna->get("/portfolio/settings?id=x"); }, 400,
         "Ungültige Portfolio-ID"},
        {"settings: missing", [&] { return anna->get("/portfolio/settings?id=999"); }, 404,
         "Portfolio nicht gefunden"},
        {"settings: another user's", [&] { return anna->get("/portfolio/settings?id=" + others); },
         403, "Keine Berechtigung für dieses Portfolio"},
        // Renaming.
        {"update: GET", [&] { return anna->get("/portfolio/update?portfolio_id=" + mine); }, 405,
         "Nur POST erlaubt"},
        {"update: guest",
         [&] {
             // The form is complete and the id exists, so the missing sign-in is what gets
             // refused, before anything is said about the portfolio.
             return guest->post("/portfolio/update", {{"portfolio_id", mine}, {"name", "X"}});
         },
         401, "Nicht angemeldet"},
        {"update: bad id",
         [&] {
             // A negative number is refused as malformed (400) and is not looked up as a missing
             // portfolio (404).
             return anna->post("/portfolio/update", {{"portfolio_id", "-1"}, {"name", "X"}});
         },
         400, "Ungültige Portfolio-ID"},
        {"update: missing",
         [&] {
             // No portfolio has the number 999 here, so this is 404, while an existing one of
             // another user gives 403.
             return anna->post("/portfolio/update", {{"portfolio_id", "999"}, {"name", "X"}});
         },
         404, "Portfolio nicht gefunden"},
        {"update: another user's",
         [&] {
             return anna->post("/portfolio/update", {{"portfolio_id", others}, {"name", "X"}});
         },
         403, "Keine Berechtigung für dieses Portfolio"},
        {"update: blank name",
         [&] {
             // A name of blanks alone counts as no name.
             return anna->post("/portfolio/update", {{"portfolio_id", mine}, {"name", "  "}});
         },
         400, "Name ist erforderlich"},
        // Deleting a portfolio.
        {"delete: GET", [&] { return anna->get("/portfolio/delete"); }, 405, "Nur POST erlaubt"},
        {"delete: guest",
         [&] {
             // Deletion refuses in the same sequence as renaming: method, sign-in, form of the id,
             // existence, owner.
             return guest->post("/portfolio/delete", {{"portfolio_id", mine}});
         },
         401, "Nicht angemeldet"},
        {"delete: no id", [&] { return anna->post("/portfolio/delete", {}); }, 400,
         "Ungültige Portfolio-ID"},
        {"delete: missing",
         [&] {
             return anna->post("/portfolio/delete", {{"portfolio_id", "999"}});
         },
         404, "Portfolio nicht gefunden"},
        {"delete: another user's",
         [&] {
             return anna->post("/portfolio/delete", {{"portfolio_id", others}});
         },
         403, "Keine Berechtigung für dieses Portfolio"},
        // The account.
        {"account: POST", [&] { return anna->post("/account", {}); }, 405, "Nur GET erlaubt"},
        {"account: guest", [&] { return guest->get("/account"); }, 401, "Nicht angemeldet"},
        {"export: POST", [&] { return anna->post("/account/export", {}); }, 405, "Nur GET erlaubt"},
        {"export: guest", [&] { return guest->get("/account/export"); }, 401, "Nicht angemeldet"},
        {"password: GET", [&] { return anna->get("/account/password"); }, 405, "Nur POST erlaubt"},
        {"password: guest",
         [&] {
             // Form and current password are right, so the refusal is due to the missing sign-in
             // alone.
             return guest->post("/account/password", {{"current_password", "geheim-123"},
                                                      {"new_password", "neues-passwort"},
                                                      {"new_password_repeat", "neues-passwort"}});
         },
         401, "Nicht angemeldet"},
        {"password: a field missing",
         [&] {
             // The new password "x" is too short as well, but the answer is about the missing
             // repetition: presence is checked before length.
             return anna->post("/account/password",
                               {{"current_password", "geheim-123"}, {"new_password", "x"}});
         },
         400, "Alle Felder sind erforderlich"},
        {"password: too short",
         [&] {
             // "kurz" has 4 characters of the required 8. It is repeated correctly, so the length
             // is the one thing wrong with it.
             return anna->post("/account/password", {{"current_password", "geheim-123"},
                                                     {"new_password", "kurz"},
                                                     {"new_password_repeat", "kurz"}});
         },
         400, "Passwort muss mindestens 8 Zeichen haben"},
        {"password: repeated differently",
         [&] {
             // The repetition differs in one capital letter, so the comparison has to respect
             // case.
             return anna->post("/account/password", {{"current_password", "geheim-123"},
                                                     {"new_password", "neues-passwort"},
                                                     {"new_password_repeat", "neues-Passwort"}});
         },
         400, "Die neuen Passwörter stimmen nicht überein"},
        {"password: wrong current one",
         [&] {
             // The new password is acceptable here, which leaves the wrong current one as the
             // reason. The answer is 403 and not 401, since the visitor is signed in.
             return anna->post("/account/password", {{"current_password", "falsch-123"},
                                                     {"new_password", "neues-passwort"},
                                                     {"new_password_repeat", "neues-passwort"}});
         },
         403, "Aktuelles Passwort ist falsch"},
        {"delete account: GET", [&] { return anna->get("/account/delete"); }, 405,
         "Nur POST erlaubt"},
        {"delete account: guest",
         [&] {
             return guest->post("/account/delete", {{"password", "geheim-123"}});
         },
         401, "Nicht angemeldet"},
        {"delete account: no password", [&] { return anna->post("/account/delete", {}); }, 400,
         "Passwort ist erforderlich"},
        {"delete account: wrong password",
         [&] {
             // Differs from the real password in the case of its first letter.
             return anna->post("/account/delete", {{"password", "Geheim-123"}});
         },
         403, "Falsches Passwort"},
    };
    // Runs the requests one after another against the same server, so a request that was wrongly
    // accepted could also disturb the rows after it.
    testsupport::expectRefusals(cases);
    // Nothing was changed by any of them.
    auto page = anna->get("/portfolio/" + mine);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The page still has the original name, so none of the attempts to rename it to "X" took
    // effect. Bert's portfolio is checked for still being there.
    EXPECT_NE(page->body.find("Depot &lt;Haupt&gt; (EUR)"), std::string::npos);
    auto bertsPage = bert->get("/portfolio/" + others);
    ASSERT_TRUE(bertsPage);
    EXPECT_EQ(bertsPage->status, 200);
    ASSERT_TRUE(anna->signIn("anna"));  // the old password still holds
}

// A failed lookup of the signed-in user or of the portfolio is the storage's fault: it is
// answered 500, not taken for a guest (401) or a missing portfolio (404).
TEST_F(OwnData, StorageFailureIsNotTakenForAGuestOrAMissingPortfolio) {
    // Names the table to take away, a page that needs it, and the message to expect in its
    // absence.
    struct Case {
        std::string table;
        std::string path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"users", "/account", "Fehler beim Laden des Benutzers"},
        {"portfolios", "/portfolio/settings?id=" + id(depot), "Fehler beim Laden des Portfolios"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Renaming the table makes the lookup itself fail, while the rows and the visitor's
        // session are kept. It is renamed back before the next case, whose page needs the users
        // table for the sign-in check.
        ASSERT_TRUE(server->db().exec("ALTER TABLE " + c.table + " RENAME TO gone"));
        expectError(anna->get(c.path), 500, c.message);
        ASSERT_TRUE(server->db().exec("ALTER TABLE gone RENAME TO " + c.table));
        // The same request succeeds once the table is back, so the failure neither ended the
        // session nor was remembered.
        auto again = anna->get(c.path);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 200);
    }
}

TEST_F(OwnData, RenamingChangesNameAndDescriptionEverywhere) {
    auto settings = anna->get("/portfolio/settings?id=" + id(depot));
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->status, 200);
    // The settings form is filled with the present values, escaped for HTML, so that saving it
    // without a change keeps them.
    EXPECT_NE(settings->body.find("value=\"Depot &lt;Haupt&gt;\""), std::string::npos);
    EXPECT_NE(settings->body.find(">Langfristig</textarea>"), std::string::npos);

    // An empty description is a value too: it clears the old text instead of leaving it as it was.
    expectRedirectTo(
        anna->post("/portfolio/update",
                   {{"portfolio_id", id(depot)}, {"name", "Rente & Mehr"}, {"description", ""}}),
        depot);
    auto page = anna->get("/portfolio/" + id(depot));
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<title>Rente &amp; Mehr</title>"), std::string::npos);
    EXPECT_NE(page->body.find(">Rente &amp; Mehr</a>"), std::string::npos);  // the sidebar
    // Without a description the subtitle is the creation date again.
    EXPECT_NE(page->body.find("Erstellt am "), std::string::npos);
    // The old description must be gone from the whole page, not just from the subtitle.
    EXPECT_EQ(page->body.find("Langfristig"), std::string::npos);
    EXPECT_NE(page->body.find("href=\"/portfolio/settings?id=" + id(depot) + "\""),
              std::string::npos);
}

TEST_F(OwnData, ADeletedPortfolioDisappearsWithItsTransactions) {
    // A second portfolio that is not deleted, to show that the deletion keeps to the one it was
    // asked for.
    const auto kept = createPortfolio(*anna, "Zweites", "USD");
    auto a = addActivity(depot, "SAP", "BUY", 10, 100, "EUR", testsupport::day(2025, 1, 2));
    addActivity(depot, "SAP", "BUY", 5, 110, "EUR", testsupport::day(2025, 2, 3));
    addActivity(depot, "SAP", "DIVIDEND", 12, 1, "EUR", testsupport::day(2025, 5, 6));
    addActivity(kept, "SAP", "BUY", 1, 100, "EUR", testsupport::day(2025, 1, 2));

    // The confirmation names the portfolio and its number of transactions.
    auto settings = anna->get("/portfolio/settings?id=" + id(depot));
    ASSERT_TRUE(settings);
    // The 3 covers both purchases and the dividend of this portfolio; the purchase in the other
    // one is not counted.
    EXPECT_NE(settings->body.find("Möchten Sie das Portfolio „Depot &lt;Haupt&gt;“ mit 3 "
                                  "Transaktionen wirklich löschen?"),
              std::string::npos);

    auto deleted = anna->post("/portfolio/delete", {{"portfolio_id", id(depot)}});
    ASSERT_TRUE(deleted);
    // A 303 makes the browser load the overview with GET, so reloading that page does not send the
    // deletion again.
    EXPECT_EQ(deleted->status, 303);
    EXPECT_EQ(deleted->get_header_value("Location"), "/portfolio");

    for (const std::string& path : {"/portfolio/" + id(depot), "/portfolio/export?id=" + id(depot)})
        expectError(anna->get(path), 403, "Portfolio nicht gefunden oder keine Berechtigung");
    // The settings page looks the portfolio up before it checks the owner, so here a deleted one
    // is missing (404), where the two pages above answer 403.
    expectError(anna->get("/portfolio/settings?id=" + id(depot)), 404, "Portfolio nicht gefunden");
    // Its transactions can no more be edited through their own ids.
    expectError(anna->post("/portfolio/transaction/delete",
                           {{"activity_id", id(a.ID)}, {"portfolio_id", id(depot)}}),
                400, "Aktivität nicht gefunden oder keine Berechtigung");
    auto overview = anna->get("/portfolio");
    ASSERT_TRUE(overview);
    EXPECT_EQ(overview->body.find("Depot &lt;Haupt&gt;"), std::string::npos);
    EXPECT_NE(overview->body.find("Zweites"), std::string::npos);

    // Soft: the rows stay in the file, marked. (A run on PostgreSQL has no file to read.)
    if (!testsupport::onPostgres()) {
        // The portfolio's row is still there, with its time of deletion set.
        EXPECT_EQ(countRows(dbFile(),
                            "SELECT COUNT(*) FROM portfolios WHERE id = ? AND deleted_at "
                            "IS NOT NULL",
                            static_cast<long long>(depot)),
                  1);
        // The three transactions are marked along with their portfolio and do not remain as live
        // rows without one.
        EXPECT_EQ(countRows(dbFile(),
                            "SELECT COUNT(*) FROM activities WHERE portfolio_id = ? AND "
                            "deleted_at IS NOT NULL",
                            static_cast<long long>(depot)),
                  3);
    }
    // The other portfolio's transaction is untouched.
    EXPECT_EQ(activitiesOf(kept).size(), 1u);
}

TEST_F(OwnData, ChangingThePasswordReplacesTheOldOne) {
    auto changed = anna->post("/account/password", {{"current_password", "geheim-123"},
                                                    {"new_password", "neues Passwort"},
                                                    {"new_password_repeat", "neues Passwort"}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 303);
    // The parameter in the address is what makes the account page show the notice checked below.
    EXPECT_EQ(changed->get_header_value("Location"), "/account?passwort=geaendert");
    auto page = anna->get("/account?passwort=geaendert");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("Ihr Passwort wurde geändert."), std::string::npos);

    // Uses the guest's session, so what counts is the password and not anna's cookie.
    auto login = [&](const std::string& password) {
        return guest->post("/user/login", {{"username", "anna"}, {"password", password}});
    };
    // The old password is tried first, while the guest is still signed out.
    expectError(login("geheim-123"), 401, "Falsches Passwort");
    auto r = login("neues Passwort");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303);
}

// A cookie belongs to the account it was issued to, as that account stood: a changed password
// ends the sessions elsewhere (the visitor who changed it gets a new cookie and stays), and a
// new account under a deleted one's name is nothing to the deleted one's cookie.
TEST_F(OwnData, ACookieOutlivesNeitherItsAccountNorItsPassword) {
    // Sends a given cookie by hand and not through a BrowserSession, so that an old cookie can be
    // tried after its session has moved on to a new one.
    auto with = [&](const std::string& cookie, const std::string& path) {
        return server->client()->Get(path, {{"Cookie", cookie}});
    };
    // Checks that a cookie is treated as no sign-in: the account page refuses it, and the
    // dashboard greets an empty name and does not list the given portfolio. The ASSERT inside
    // leaves just this lambda, not the test.
    auto expectGuest = [&](const std::string& cookie, const std::string& portfolioName) {
        expectError(with(cookie, "/account"), 401, "Nicht angemeldet");
        auto dashboard = with(cookie, "/");
        ASSERT_TRUE(dashboard);
        EXPECT_NE(dashboard->body.find("Willkommen, !"), std::string::npos);
        EXPECT_EQ(dashboard->body.find(portfolioName), std::string::npos);
    };

    // The same user in a second browser, signed in before the change of password.
    BrowserSession annaElsewhere("127.0.0.1", server->port());
    ASSERT_TRUE(annaElsewhere.signIn("anna"));
    // Copied before the change, because the answer to it hands out a new cookie.
    const std::string before = anna->cookie();
    auto changed = anna->post("/account/password", {{"current_password", "geheim-123"},
                                                    {"new_password", "neues Passwort"},
                                                    {"new_password_repeat", "neues Passwort"}});
    ASSERT_TRUE(changed);
    ASSERT_EQ(changed->status, 303);
    const std::string header = changed->get_header_value("Set-Cookie");
    // Keeps the "name=value" part before the first semicolon; the attributes after it are meant
    // for the browser and are not sent back in a Cookie header.
    const std::string renewed = header.substr(0, header.find(';'));
    auto stays = with(renewed, "/account");
    ASSERT_TRUE(stays);
    EXPECT_EQ(stays->status, 200);
    // Both cookies issued under the old password must be dead: the one anna herself used until now
    // and the one of the other browser.
    for (const std::string& old : {before, annaElsewhere.cookie()}) {
        SCOPED_TRACE(old);
        expectGuest(old, "Depot &lt;Haupt&gt;");
        // The portfolio page refuses an outdated cookie with a message of its own, unlike the
        // account page.
        expectError(with(old, "/portfolio/" + id(depot)), 401, "Benutzer nicht gefunden");
    }

    const std::string bertsOld = bert->cookie();
    auto deleted = bert->post("/account/delete", {{"password", "geheim-123"}});
    ASSERT_TRUE(deleted);
    ASSERT_EQ(deleted->status, 303);
    BrowserSession newBert("127.0.0.1", server->port());
    // The name is free again after the deletion, so this makes a new account with another
    // password.
    ASSERT_TRUE(newBert.signIn("bert", "ein anderes Passwort"));
    // Gives the new account something the old cookie could wrongly show or delete.
    const auto newDepot = createPortfolio(newBert, "Neues Depot", "EUR");
    expectGuest(bertsOld, "Neues Depot");
    expectError(with(bertsOld, "/portfolio/" + id(newDepot)), 401, "Benutzer nicht gefunden");
    // Not just reading but also changing data is refused with the old cookie. The request for the
    // portfolio after it confirms that the deletion did not happen.
    auto post = server->client()->Post("/portfolio/delete", {{"Cookie", bertsOld}},
                                       httplib::Params{{"portfolio_id", id(newDepot)}});
    expectError(post, 401, "Nicht angemeldet");
    auto own = newBert.get("/portfolio/" + id(newDepot));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
}

TEST_F(OwnData, DeletingTheAccountLeavesNoRowOfItAfterTheDownload) {
    const auto second = createPortfolio(*anna, "Depot <Haupt>", "USD");  // the same file name
    // Deleted below, before the download: it must be missing from the archive, and its marked rows
    // must disappear with the account.
    const auto gone = createPortfolio(*anna, "Alt", "EUR");
    addActivity(depot, "SAP", "BUY", 10, 100, "EUR", testsupport::day(2025, 1, 2), "erste");
    auto removed = addActivity(depot, "SAP", "SELL", 1, 120, "EUR", testsupport::day(2025, 3, 4));
    // Removes a single transaction, so that a soft-deleted row also exists within a live
    // portfolio.
    ASSERT_TRUE(server->db().remove(removed));
    addActivity(second, "SAP", "BUY", 2, 90, "EUR", testsupport::day(2025, 2, 1));
    addActivity(gone, "SAP", "BUY", 1, 1, "EUR", testsupport::day(2025, 2, 1));
    ASSERT_TRUE(anna->post("/portfolio/delete", {{"portfolio_id", id(gone)}}));
    // Bert's transaction is the control: it must still be there at the end.
    addActivity(bertsDepot, "SAP", "BUY", 3, 100, "EUR", testsupport::day(2025, 2, 1));

    // The download: one file per live portfolio, each the portfolio's own export.
    auto zip = anna->get("/account/export");
    ASSERT_TRUE(zip);
    ASSERT_EQ(zip->status, 200);
    EXPECT_EQ(zip->get_header_value("Content-Type"), "application/zip");
    EXPECT_NE(
        zip->get_header_value("Content-Disposition").find("attachment; filename=\"Quillmere-"),
        std::string::npos);
    auto files = platform::zip::unpack(zip->body);
    ASSERT_TRUE(files) << files.error().message;
    // Of anna's three portfolios one was deleted, which leaves two files.
    ASSERT_EQ(files->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The files come in the order in which the portfolios were created.
        const auto portfolioId = i == 0 ? depot : second;
        auto single = anna->get("/portfolio/export?id=" + id(portfolioId));
        ASSERT_TRUE(single);
        // The same text as the single export, so the removed sale does not turn up in the archive
        // unless it does there too.
        EXPECT_EQ((*files)[i].content, single->body);
        // "Depot <Haupt>" becomes "Depot_Haupt" in the file name: blank and angle brackets are not
        // kept.
        EXPECT_TRUE((*files)[i].name.starts_with("Depot_Haupt-")) << (*files)[i].name;
    }
    // Both portfolios have the same name, so the archive must tell their files apart, or one could
    // overwrite the other when unpacked.
    EXPECT_NE((*files)[0].name, (*files)[1].name);
    EXPECT_NE((*files)[0].content.find("erste"), std::string::npos);

    // Saved now, because the answer to the deletion clears the cookie of this session.
    const std::string cookie = anna->cookie();
    auto stored = server->db().firstUser(db::Where{"username = ?", {"anna"}});
    ASSERT_TRUE(stored);
    // The id has to be read before the deletion; afterwards there is no row left to take it from.
    const auto annasId = static_cast<long long>(stored->ID);
    // A mapping the import remembered for her is hers too.
    ASSERT_TRUE(server->db().saveImportMapping(static_cast<std::uint64_t>(annasId), "a;b", "{}"));
    // So are the benchmarks her portfolios compare with, a deleted one's included.
    for (auto portfolio : {depot, gone, bertsDepot})
        ASSERT_TRUE(server->db().saveBenchmark(portfolio, "^GDAXI"));
    auto deleted = anna->post("/account/delete", {{"password", "geheim-123"}});
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->status, 303);
    EXPECT_EQ(deleted->get_header_value("Location"), "/?konto=geloescht");
    // Max-Age=0 tells the browser to drop the cookie at once.
    EXPECT_NE(deleted->get_header_value("Set-Cookie").find("Max-Age=0"), std::string::npos);

    // No row of hers remains in the file, soft-deleted ones included; Bert's are untouched.
    struct Count {
        const char* sql;
        // Bound to each "?" of the statement, as countRows does it.
        long long bound;
        long long expected;
    };
    // Statements without a value of their own end in "? = ?" with 0 bound to both, which is true
    // and changes nothing. Transactions and benchmarks carry no user id in these queries, so
    // leftovers are found as rows whose portfolio no longer exists. None of the statements looks
    // at deleted_at, so marked rows count too. The last three expect 1, for Bert.
    const Count counts[] = {
        {"SELECT COUNT(*) FROM users WHERE id = ?", annasId, 0},
        {"SELECT COUNT(*) FROM users WHERE username = 'anna' AND ? = ?", 0, 0},
        {"SELECT COUNT(*) FROM portfolios WHERE user_id = ?", annasId, 0},
        {"SELECT COUNT(*) FROM import_mappings WHERE user_id = ?", annasId, 0},
        {"SELECT COUNT(*) FROM activities WHERE portfolio_id NOT IN (SELECT id FROM portfolios) "
         "AND ? = ?",
         0, 0},
        {"SELECT COUNT(*) FROM portfolio_benchmarks WHERE portfolio_id NOT IN (SELECT id FROM "
         "portfolios) AND ? = ?",
         0, 0},
        {"SELECT COUNT(*) FROM portfolio_benchmarks WHERE portfolio_id = ?",
         static_cast<long long>(bertsDepot), 1},
        {"SELECT COUNT(*) FROM portfolios WHERE id = ?", static_cast<long long>(bertsDepot), 1},
        {"SELECT COUNT(*) FROM activities WHERE portfolio_id = ?",
         static_cast<long long>(bertsDepot), 1},
    };
    if (!testsupport::onPostgres()) {  // a run on PostgreSQL has no file to read
        for (const auto& c : counts)
            EXPECT_EQ(countRows(dbFile(), c.sql, c.bound), c.expected) << c.sql;
    }
    // Asked through the server's own database, so this part is checked on PostgreSQL as well.
    EXPECT_FALSE(server->db().firstUser(db::Where{"username = ?", {"anna"}}));

    // Her cookie, kept from before, signs in nowhere; nor does her password.
    auto withCookie = [&](const std::string& path) {
        auto client = server->client();
        return client->Get(path, {{"Cookie", cookie}});
    };
    expectError(withCookie("/account"), 401, "Nicht angemeldet");
    expectError(withCookie("/portfolio/" + id(second)), 401, "Benutzer nicht gefunden");
    auto dashboard = withCookie("/");
    ASSERT_TRUE(dashboard);
    // The dashboard is open to guests, so it answers, but without anna's portfolios.
    EXPECT_EQ(dashboard->body.find("Depot &lt;Haupt&gt;"), std::string::npos);
    // The right password of a deleted account is answered with an unknown user and not with a
    // wrong password.
    expectError(guest->post("/user/login", {{"username", "anna"}, {"password", "geheim-123"}}), 401,
                "Benutzer nicht gefunden");
}

}  // namespace
