// Creating portfolios and recording, editing and deleting transactions through the real server
// with a fake quote service: the answers in the order of their checks, ownership, the stored
// rows, the trading currency with its fallback and the pence rule, and the log lines.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "internal/model/symbol.h"
#include "page_figures.h"
#include "portfolio_world.h"
#include "session_cookie.h"

using testsupport::FakeAnswer;
using testsupport::StdoutCapture;

namespace {

// Fixture of the form tests. Anna's depot is in EUR while AAPL is reported in USD and VOD.L in
// GBp, so a stored currency shows where it came from: USD or GBP from the quote service, EUR from
// the fallback.
class Transactions : public testsupport::PortfolioWorld {
  protected:
    // The base set-up has to run first, because the quote service and anna's session are used
    // straight after it. The answers are set before a test body runs, and a test replaces one by
    // answering the same path again.
    void SetUp() override {
        PortfolioWorld::SetUp();
        quotes.answer("/v8/finance/chart/AAPL", {200, testsupport::chartAnswer("USD", {190})});
        quotes.answer("/v8/finance/chart/VOD.L", {200, testsupport::chartAnswer("GBp", {70})});
        depot = createPortfolio(*anna, "Depot", "EUR");
        // A depot id of 0 means that creating it failed. gtest then skips the test body, so the
        // forms are not sent with a portfolio that does not exist.
        ASSERT_NE(depot, 0u);
    }

    // A complete, valid record form for the depot.
    httplib::Params recordForm() const {
        // The id is read when the form is built, so this may be called only after SetUp has filled
        // the depot. Tests derive their forms from this one by changing single fields, which
        // leaves the changed field as the cause of a refusal.
        return {{"portfolio_id", std::to_string(depot)},
                {"type", "BUY"},
                {"stock", "AAPL"},
                {"amount", "10"},
                {"price", "150.25"},
                {"date", "2025-07-01"},
                {"note", "erste"}};
    }

    // Params is a multimap, so emplace alone would send the old and the new value side by side;
    // erasing first leaves one. A field the form lacks, such as "fee", is simply added. The form
    // is taken by value, so calls can be nested and the caller's form stays as it was.
    static httplib::Params with(httplib::Params form, const std::string& name,
                                const std::string& value) {
        form.erase(name);
        form.emplace(name, value);
        return form;
    }
    // Leaves the field out of the request altogether, which is a different case from with(form,
    // name, "") where the field is sent empty.
    static httplib::Params without(httplib::Params form, const std::string& name) {
        form.erase(name);
        return form;
    }

    // The name need not belong to a stored user, which lets tests send sessions for an empty name
    // or for "nobody", and sessions that carry a name without being signed in.
    std::string cookieWith(bool authenticated, const std::string& username) {
        return testsupport::sessionCookie(*server, username, authenticated);
    }

    // Uses a client of its own instead of a browser session, so the cookie sent is exactly the one
    // given, and the request can run beside another one of the same user.
    httplib::Result postWithCookie(const std::string& path, const std::string& cookie,
                                   const httplib::Params& form) {
        auto c = server->client();
        return c->Post(path, {{"Cookie", cookie}}, form);
    }

    // Stays 0 until SetUp has created the portfolio.
    std::uint64_t depot = 0;
};

// One row of a refusal table: the form sent and the status and message it must be answered with.
// The first member is the trace text that tells which row failed, as all rows of a table run
// through the same loop.
struct FormCase {
    std::string what;
    httplib::Params form;
    int status;
    std::string message;
};

// The opening every form route shares: method, session, name.
TEST_F(Transactions, EveryFormRouteOpensWithMethodSessionAndName) {
    // The two cookies separate the session checks: one is signed in but names nobody, the other
    // names anna but is not signed in. The first must give 400 and the second 401.
    const std::string emptyName = cookieWith(true, "");
    const std::string notSignedIn = cookieWith(false, "anna");
    for (std::string path : {"/portfolio/create", "/portfolio/transaction",
                             "/portfolio/transaction/edit", "/portfolio/transaction/delete"}) {
        SCOPED_TRACE(path);
        // Anna is signed in here, so the 405 comes from the method alone. The guest's post after
        // it has an empty form and still gets 401, which shows that the session is checked before
        // the fields.
        expectError(anna->get(path + "?name=x"), 405, "Nur POST erlaubt");
        expectError(guest->post(path, {}), 401, "Nicht angemeldet");
        expectError(postWithCookie(path, notSignedIn, recordForm()), 401, "Nicht angemeldet");
        expectError(postWithCookie(path, emptyName, recordForm()), 400, "Benutzer nicht gefunden");
    }

    // A cookie that no longer verifies is logged under the handler's name and read as a guest's.
    const std::string handlers[][2] = {
        {"/portfolio/create", "CreatePortfolioHandler"},
        {"/portfolio/transaction", "PortfolioTransactionHandler"},
        {"/portfolio/transaction/edit", "EditTransactionHandler"},
        {"/portfolio/transaction/delete", "DeleteTransactionHandler"},
    };
    for (const auto& [path, name] : handlers) {
        // A new capture for each route, so the text starts with that route's own line. rfind with
        // position 0 can match at the start only, which makes it a prefix test; the reason after
        // the colon is left open.
        StdoutCapture out;
        expectError(postWithCookie(path, "tavro_session=forged", recordForm()), 401,
                    "Nicht angemeldet");
        EXPECT_EQ(out.text().rfind("Session error in " + name + ": ", 0), 0u) << name;
    }
    // The refused posts carried a complete record form, so a route that went on after refusing
    // would have left a row here.
    EXPECT_TRUE(storedActivityRows().empty());
}

TEST_F(Transactions, CreateStoresThePortfolioAsSentAndLogsIt) {
    struct Case {
        httplib::Params form;
        int status;
        std::string message;
    } refused[] = {
        {{{"base_currency", "EUR"}}, 400, "Name und Basiswährung sind erforderlich"},
        {{{"name", "X"}, {"base_currency", ""}}, 400, "Name und Basiswährung sind erforderlich"},
    };
    // A field that is absent and a field that is sent empty must give the same answer; the table
    // has one of each.
    for (const auto& c : refused)
        expectError(anna->post("/portfolio/create", c.form), c.status, c.message);
    // A session naming a user that does not exist is a guest's.
    expectError(postWithCookie("/portfolio/create", cookieWith(true, "nobody"),
                               {{"name", "X"}, {"base_currency", "EUR"}}),
                401, "Nicht angemeldet");

    // The capture starts after the refused posts and its text is read before the database lookup,
    // so the comparison below covers the whole output of this single request.
    StdoutCapture out;
    auto r = anna->post("/portfolio/create",
                        {{"name", "  "}, {"base_currency", "eur4"}, {"description", ""}});
    std::string lines = out.text();
    ASSERT_TRUE(r);
    // Looking the portfolio up by two blanks finds it only if the name was stored untrimmed. The
    // currency "eur4" is likewise expected back unchanged: creating a portfolio requires a base
    // currency but does not check its code.
    auto portfolio = server->db().firstPortfolio(db::Where{"name = ?", {"  "}});
    ASSERT_TRUE(portfolio);
    expectRedirectTo(r, portfolio->ID);
    EXPECT_EQ(portfolio->BaseCurrency, "eur4");
    EXPECT_EQ(portfolio->Description, "");
    EXPECT_EQ(lines, "Portfolio created successfully: ID=" + std::to_string(portfolio->ID) +
                         ", Name=  , User=anna\n");
}

TEST_F(Transactions, VisitorTextCannotForgeOrColourLogLines) {
    // The name holds a line feed, a carriage return and a terminal escape sequence. Written raw,
    // the line feed would start a second log line that reads like a genuine logout message.
    const std::string name = "X\nSession successfully logged out\r\x1b[2J";
    StdoutCapture out;
    auto r = anna->post("/portfolio/create", {{"name", name}, {"base_currency", "EUR"}});
    std::string lines = out.text();
    auto portfolio = server->db().firstPortfolio(db::Where{"name = ?", {name}});
    ASSERT_TRUE(portfolio);  // stored exactly as sent
    expectRedirectTo(r, portfolio->ID);
    // The doubled backslashes stand for a backslash and a letter in the log, so the control
    // characters appear as visible text. The one real line feed is the one that ends the entry.
    EXPECT_EQ(lines, "Portfolio created successfully: ID=" + std::to_string(portfolio->ID) +
                         ", Name=X\\nSession successfully logged out\\r\\x1b[2J, User=anna\n");
}

TEST_F(Transactions, RecordAnswersInTheOrderOfItsChecks) {
    // Bert's portfolio really exists, so the refusal in the last row of the table comes from its
    // owner and not from an unknown id.
    testsupport::BrowserSession bert("127.0.0.1", server->port());
    ASSERT_TRUE(bert.signIn("bert"));
    const std::uint64_t bertsDepot = createPortfolio(bert, "Bert", "USD");
    const httplib::Params ok = recordForm();

    // Rows with two faults fix the order: required fields, then amount and price, then the date,
    // then the portfolio id, and ownership last. The id rows mark the range: 4294967295 is read as
    // a number and fails at ownership, while 4294967296 fails as an id. Id 0 is also a readable
    // number that finds no portfolio. The number rows hold spellings that common parsers such as
    // strtod accept, for example "inf" and "0x10", and "1e309", which is above the largest double
    // of about 1.8e308.
    const FormCase cases[] = {
        {"empty type beats a bad amount", with(with(ok, "type", ""), "amount", "x"), 400,
         "Alle Pflichtfelder müssen ausgefüllt werden"},
        {"missing stock", without(ok, "stock"), 400, "Alle Pflichtfelder müssen ausgefüllt werden"},
        {"missing date", without(ok, "date"), 400, "Alle Pflichtfelder müssen ausgefüllt werden"},
        {"bad amount beats a bad date", with(with(ok, "amount", "x"), "date", "x"), 400,
         "Ungültiger Betrag"},
        {"decimal comma", with(ok, "amount", "1,5"), 400, "Ungültiger Betrag"},
        {"blank around", with(ok, "amount", " 1"), 400, "Ungültiger Betrag"},
        {"infinity", with(ok, "amount", "inf"), 400, "Ungültiger Betrag"},
        {"infinity word", with(ok, "amount", "-Infinity"), 400, "Ungültiger Betrag"},
        {"not a number", with(ok, "amount", "NaN"), 400, "Ungültiger Betrag"},
        {"hexadecimal", with(ok, "amount", "0x10"), 400, "Ungültiger Betrag"},
        {"hexadecimal float", with(ok, "amount", "0x1p3"), 400, "Ungültiger Betrag"},
        {"underscores", with(ok, "amount", "1_000"), 400, "Ungültiger Betrag"},
        {"beyond a double", with(ok, "amount", "1e309"), 400, "Ungültiger Betrag"},
        {"only a sign", with(ok, "amount", "-"), 400, "Ungültiger Betrag"},
        {"bad price beats a bad date", with(with(ok, "price", "abc"), "date", "x"), 400,
         "Ungültiger Preis"},
        {"price not a number", with(ok, "price", "nan"), 400, "Ungültiger Preis"},
        {"price beyond a double", with(ok, "price", "-2e308"), 400, "Ungültiger Preis"},
        {"thirtieth of February", with(ok, "date", "2025-02-30"), 400, "Ungültiges Datum"},
        {"29 Feb of a common year", with(ok, "date", "2025-02-29"), 400, "Ungültiges Datum"},
        {"with a time", with(ok, "date", "2025-07-01T10:00"), 400, "Ungültiges Datum"},
        {"short fields", with(ok, "date", "2025-7-1"), 400, "Ungültiges Datum"},
        {"German form", with(ok, "date", "01.07.2025"), 400, "Ungültiges Datum"},
        {"a day past the held years", with(ok, "date", "2262-04-12"), 400, "Ungültiges Datum"},
        {"a day before the held years", with(ok, "date", "1677-12-31"), 400, "Ungültiges Datum"},
        {"year zero", with(ok, "date", "0000-01-01"), 400, "Ungültiges Datum"},
        {"bad date beats a bad id", with(with(ok, "date", "x"), "portfolio_id", "x"), 400,
         "Ungültiges Datum"},
        {"missing portfolio id", without(ok, "portfolio_id"), 400, "Ungültige Portfolio-ID"},
        {"negative id", with(ok, "portfolio_id", "-1"), 400, "Ungültige Portfolio-ID"},
        {"trailing slash", with(ok, "portfolio_id", "12/"), 400, "Ungültige Portfolio-ID"},
        {"beyond 32 bits", with(ok, "portfolio_id", "4294967296"), 400, "Ungültige Portfolio-ID"},
        {"plus sign", with(ok, "portfolio_id", "+1"), 400, "Ungültige Portfolio-ID"},
        {"id 0", with(ok, "portfolio_id", "0"), 400,
         "Portfolio nicht gefunden oder keine Berechtigung"},
        {"largest id", with(ok, "portfolio_id", "4294967295"), 400,
         "Portfolio nicht gefunden oder keine Berechtigung"},
        {"another user's portfolio", with(ok, "portfolio_id", std::to_string(bertsDepot)), 400,
         "Portfolio nicht gefunden oder keine Berechtigung"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectError(anna->post("/portfolio/transaction", c.form), c.status, c.message);
    }
    // Looked at once after the loop, because a row stored by any of the cases would still be
    // there.
    EXPECT_TRUE(storedActivityRows().empty());
    // No check before the ownership one asks the quote service.
    EXPECT_TRUE(quotes.requests().empty());
}

TEST_F(Transactions, RecordKeepsTheFirstAndLastDayOfTheHeldYears) {
    // The counterpart of the refused years in the table above: both ends of the range are
    // accepted. The rows are compared in the order in which they were posted.
    for (const char* date : {"1678-01-01", "2261-12-31"})
        expectRedirectTo(anna->post("/portfolio/transaction", with(recordForm(), "date", date)),
                         depot);
    auto rows = storedActivityRows();
    ASSERT_EQ(rows.size(), 2u);
    // A date without a time is stored as midnight with a zero offset, so the day cannot shift when
    // it is read back.
    EXPECT_EQ(rows[0].at("date"), "1678-01-01 00:00:00+00:00");
    EXPECT_EQ(rows[1].at("date"), "2261-12-31 00:00:00+00:00");
}

TEST_F(Transactions, RecordStoresTheRowWithTheReportedCurrency) {
    StdoutCapture out;
    // Leading zeros are allowed in an id: with depot 1 the form sends "001", and the stored row
    // and the redirect must both show 1.
    auto r = anna->post("/portfolio/transaction",
                        with(recordForm(), "portfolio_id", "00" + std::to_string(depot)));
    std::string lines = out.text();
    expectRedirectTo(r, depot);

    auto rows = storedActivityRows();
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    EXPECT_EQ(row.at("portfolio_id"), std::to_string(depot));
    EXPECT_EQ(row.at("type"), "BUY");
    EXPECT_EQ(row.at("stock"), "AAPL");
    EXPECT_EQ(row.at("amount"), "10");
    EXPECT_EQ(row.at("price"), "150.25");
    EXPECT_EQ(row.at("currency"), "USD");
    EXPECT_EQ(row.at("date"), "2025-07-01 00:00:00+00:00");
    EXPECT_EQ(row.at("note"), "erste");
    // The form carries neither fee nor taxes; missing fields count as 0 and are no error.
    EXPECT_EQ(row.at("fee"), "0");
    EXPECT_EQ(row.at("taxes"), "0");
    EXPECT_EQ(row.at("converted_price"), "0");
    EXPECT_EQ(row.at("deleted_at"), "NULL");
    // The order of the lines matters as well: the currency is settled before the row is written,
    // and the id in the second line exists only after that.
    EXPECT_EQ(lines, "Stock AAPL currency: USD\nActivity created successfully: ID=" + row.at("id") +
                         ", Type=BUY, Stock=AAPL, Currency=USD, Portfolio=" +
                         std::to_string(depot) + "\n");

    // One recorded transaction costs one request. The request list covers the whole test, so
    // creating the depot in SetUp must not have asked for this symbol either.
    auto asked = quotes.requestsTo("/v8/finance/chart/AAPL");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].query, "range=1y&interval=1d&events=history");
}

TEST_F(Transactions, RecordKeepsWhatTheFormsDoNotOffer) {
    // Zero and negative numbers, any type text, symbols as written, tiny magnitudes.
    // Symbols are trimmed and in capitals: " aapl" and "AAPL" are one position.
    const struct {
        // The four texts are what the form sends, the two doubles what must come back. "+.5" is
        // read as 0.5, "2." as 2 and "1.5E+2" as 150. "1e-400" is too small for a double and
        // becomes 0, whereas a number too large for one is refused.
        std::string type, stock, amount, price;
        double storedAmount, storedPrice;
    } cases[] = {
        {"buy", " aapl\t", "-3", "0", -3, 0},
        {"BONUS", "AAPL", "+.5", "1e-400", 0.5, 0},
        {"SELL", "aApL ", "2.", "1.5E+2", 2, 150},
    };
    for (const auto& c : cases) {
        auto form = with(
            with(with(with(recordForm(), "type", c.type), "stock", c.stock), "amount", c.amount),
            "price", c.price);
        expectRedirectTo(anna->post("/portfolio/transaction", form), depot);
    }
    auto stored = activitiesOf(depot);
    // The indexing below pairs stored rows with cases by position, so the counts have to agree
    // before the loop starts.
    ASSERT_EQ(stored.size(), std::size(cases));
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].Type, cases[i].type);
        // All three spellings end as AAPL, and so the single quote answer for AAPL from SetUp
        // serves them all.
        EXPECT_EQ(stored[i].Stock, "AAPL");
        EXPECT_EQ(stored[i].Amount, cases[i].storedAmount);
        EXPECT_EQ(stored[i].Price, cases[i].storedPrice);
    }
    // 29 February exists in a leap year.
    expectRedirectTo(anna->post("/portfolio/transaction", with(recordForm(), "date", "2024-02-29")),
                     depot);
}

TEST_F(Transactions, RecordStoresPencePricesInPounds) {
    StdoutCapture out;
    // VOD.L is reported in GBp, so the price is divided by 100: 1250 pence are stored as 12.5
    // pounds and the row's currency becomes GBP.
    auto r = anna->post("/portfolio/transaction",
                        with(with(recordForm(), "stock", "VOD.L"), "price", "1250"));
    std::string lines = out.text();
    expectRedirectTo(r, depot);
    auto stored = activitiesOf(depot);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Price, 12.5);
    EXPECT_EQ(stored[0].Currency, "GBP");
    // The first line names the currency as reported, GBp, and the last one as stored, GBP; the
    // conversion line stands between them and shows both prices with two decimals.
    EXPECT_EQ(lines,
              "Stock VOD.L currency: GBp\n"
              "Converted GBp price 1250.00 to GBP price 12.50\n"
              "Activity created successfully: ID=" +
                  std::to_string(stored[0].ID) +
                  ", Type=BUY, Stock=VOD.L, Currency=GBP, Portfolio=" + std::to_string(depot) +
                  "\n");
}

TEST_F(Transactions, ADividendOfAPenceSymbolIsMoneyInPounds) {
    // The dialog sends a dividend's amount with the hidden price 1; the amount is £10. Dividing
    // the price stored 0.01, and the list showed 0.10 GBP while the summary counted £10.
    const std::uint64_t pounds = createPortfolio(*anna, "Pfund", "GBP");
    // The purchase gives the portfolio a holding dated before the dividend. It is the first row,
    // which makes the dividend stored[1]. The portfolio is in pounds, so the dividend figure in
    // the summary needs no exchange rate.
    addActivity(pounds, "VOD.L", "BUY", 100, 0.7, "GBP", testsupport::day(2025, 6, 2));
    auto form = with(
        with(with(with(recordForm(), "portfolio_id", std::to_string(pounds)), "stock", "VOD.L"),
             "type", "DIVIDEND"),
        "amount", "10");
    expectRedirectTo(anna->post("/portfolio/transaction", with(form, "price", "1")), pounds);
    auto stored = activitiesOf(pounds);
    ASSERT_EQ(stored.size(), 2u);
    // A dividend takes over the pound currency but not the division: price 1 stays 1 although the
    // symbol is reported in GBp.
    EXPECT_EQ(stored[1].Price, 1);
    EXPECT_EQ(stored[1].Currency, "GBP");
    auto page = anna->get("/portfolio/" + std::to_string(pounds));
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<td>10.00 GBP</td>"), std::string::npos);  // 10 × 1
    // The row and the summary get their figure in different places of the page, so both are
    // checked against the same £10.
    EXPECT_EQ(testsupport::figureText(page->body, "dividends"), "£10.00");
}

TEST_F(Transactions, FeeAndTaxesFromTheDialogs) {
    expectRedirectTo(anna->post("/portfolio/transaction",
                                with(with(recordForm(), "fee", "4.95"), "taxes", "1.5")),
                     depot);
    // Of a stock quoted in pence they are in pence too, and follow the price into pounds.
    expectRedirectTo(
        anna->post("/portfolio/transaction",
                   with(with(with(recordForm(), "stock", "VOD.L"), "price", "1250"), "fee", "100")),
        depot);
    // Unlike the amount, which may be negative, taxes of -1 are refused. The count of two rows
    // below shows that neither refused post stored anything.
    expectError(anna->post("/portfolio/transaction", with(recordForm(), "fee", "x")), 400,
                "Ungültige Gebühren");
    expectError(anna->post("/portfolio/transaction", with(recordForm(), "taxes", "-1")), 400,
                "Ungültige Steuern");
    auto stored = activitiesOf(depot);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].Fee, 4.95);
    EXPECT_EQ(stored[0].Taxes, 1.5);
    EXPECT_EQ(stored[1].Fee, 1);
    EXPECT_EQ(stored[1].Taxes, 0);
    // The dialogs have the two fields, and the row's edit button carries them.
    auto page = anna->get("/portfolio/" + std::to_string(depot));
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find(R"(name="fee")"), std::string::npos);
    EXPECT_NE(page->body.find(R"(name="taxes")"), std::string::npos);
    EXPECT_NE(page->body.find(R"(data-activity-fee="4.95")"), std::string::npos);
}

// A symbol the quote service does not know (it answers 404) is refused, so that a mistyped
// symbol does not become a position valued at cost; a service that cannot answer refuses
// nothing: the base currency is stored, marked as a guess, with the warning line.
TEST_F(Transactions, UnknownSymbolIsRefusedAndAServiceThatCannotAnswerMarksTheGuess) {
    // A base currency that no quote answer in this test names, so CHF in a row can only come from
    // the fallback.
    const std::uint64_t swiss = createPortfolio(*anna, "Schweiz", "CHF");
    quotes.answer("/v8/finance/chart/DOWN", {503, "unavailable", "text/plain"});
    quotes.answer("/v8/finance/chart/BROKEN", {500, "oops", "text/plain"});
    // This answer succeeds with status 200 but names no currency, so the fallback must also cover
    // a good response without the needed value.
    quotes.answer("/v8/finance/chart/BARE", {200, testsupport::chartAnswer("", {5})});
    // Symbols for which no answer was set get the 404 of the fake service; the rows with an empty
    // warning rely on that.
    struct Case {
        std::string stock;
        std::string warning;  // the reason in the warning line; empty: refused
    };
    const Case cases[] = {
        {"NOPE", ""},
        {"<b>x", ""},
        {"DOWN", "Fehler: HTTP Status 503 Service Unavailable"},
        {"BROKEN", "Fehler: HTTP Status 500 Internal Server Error"},
        {"BARE", "currency not found in response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stock);
        // The cases share one portfolio and some of them store a row, so the count is compared
        // with the one just before the post and not with a fixed number.
        const std::size_t before = activitiesOf(swiss).size();
        StdoutCapture out;
        auto r = anna->post("/portfolio/transaction", with(with(recordForm(), "stock", c.stock),
                                                           "portfolio_id", std::to_string(swiss)));
        std::string lines = out.text();
        // The answers and log lines show the symbol as normalized, not as typed; the expected
        // texts are built with the same function so that "<b>x" is compared in its normalized
        // spelling.
        const std::string stock = model::normalizedSymbol(c.stock);
        if (c.warning.empty()) {
            expectError(r, 400, "Unbekanntes Wertpapier: " + stock);
            EXPECT_EQ(activitiesOf(swiss).size(), before);
            continue;
        }
        expectRedirectTo(r, swiss);
        auto stored = activitiesOf(swiss);
        ASSERT_EQ(stored.size(), before + 1);
        EXPECT_EQ(stored.back().Currency, "CHF");
        EXPECT_TRUE(stored.back().CurrencyEstimated);
        // With a guessed currency the price is kept as sent; no pence rule applies because nothing
        // reported pence.
        EXPECT_EQ(stored.back().Price, 150.25);
        EXPECT_EQ(lines, "Warning: Could not fetch currency for stock " + stock + ": " + c.warning +
                             ". Using portfolio base currency.\n"
                             "Stock " +
                             stock + " currency: CHF\nActivity created successfully: ID=" +
                             std::to_string(stored.back().ID) + ", Type=BUY, Stock=" + stock +
                             ", Currency=CHF, Portfolio=" + std::to_string(swiss) + "\n");
    }
    // A known symbol stores no mark.
    expectRedirectTo(anna->post("/portfolio/transaction", recordForm()), depot);
    // This goes to the EUR depot, where AAPL still has its USD answer, so the last row there
    // belongs to this post.
    EXPECT_FALSE(activitiesOf(depot).back().CurrencyEstimated);
}

// A currency chosen in the dialog is stored as given, whatever the quote service says or
// whether it answers at all; "GBp" follows the pence rule as a reported one does. A symbol the
// service does not know stays refused.
TEST_F(Transactions, ChosenCurrencyIsStoredAsGivenWithThePenceRule) {
    quotes.answer("/v8/finance/chart/DOWN", {503, "unavailable", "text/plain"});
    // One row of the table for a chosen currency. An empty stored currency selects the refusal
    // branch in the loop, so a row must fill either the currency or the refusal text.
    struct Case {
        std::string what, stock, type, price, chosen;
        std::string currency;  // stored; empty: refused with `refusal`
        double storedPrice = 0;
        std::string refusal;
    };
    // The spelling decides the unit: "GBp" means pence, so 1250 becomes 12.5, while "gbp" is read
    // as the code GBP and 12.5 stays 12.5 even though VOD.L is reported in pence. A dividend with
    // "GBp" gets the currency GBP and keeps its price of 1. The choice wins over a failing
    // service, but not over a 404 for the symbol.
    const Case cases[] = {
        {"another than reported", "AAPL", "BUY", "150.25", "CHF", "CHF", 150.25, ""},
        {"pence are stored in pounds", "AAPL", "BUY", "1250", "GBp", "GBP", 12.5, ""},
        {"small letters name the code", "VOD.L", "BUY", "12.5", "gbp", "GBP", 12.5, ""},
        {"a dividend keeps its amount's unit", "VOD.L", "DIVIDEND", "1", "GBp", "GBP", 1, ""},
        {"the service cannot answer", "DOWN", "BUY", "20", "USD", "USD", 20, ""},
        {"no currency code", "AAPL", "BUY", "1", "EURO", "", 0,
         "Ungültige Währung: bitte einen Währungscode wie EUR, USD oder GBp angeben"},
        {"an unknown symbol", "NOPE", "BUY", "1", "USD", "", 0, "Unbekanntes Wertpapier: NOPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = activitiesOf(depot).size();
        // The note carries the name of the case, which also keeps the forms distinct: an identical
        // repeat would get the earlier answer and store no new row.
        auto form = with(
            with(with(with(with(recordForm(), "stock", c.stock), "type", c.type), "price", c.price),
                 "currency", c.chosen),
            "note", c.what);
        auto r = anna->post("/portfolio/transaction", form);
        if (c.currency.empty()) {
            expectError(r, 400, c.refusal);
            EXPECT_EQ(activitiesOf(depot).size(), before);
            continue;
        }
        expectRedirectTo(r, depot);
        // Taken by value, so the row does not depend on how long the returned list lives.
        const auto stored = activitiesOf(depot).back();
        EXPECT_EQ(stored.Currency, c.currency);
        EXPECT_EQ(stored.Price, c.storedPrice);
        EXPECT_FALSE(stored.CurrencyEstimated);
    }
}

// Only known codes are stored: each new code would be asked of the rate services on every view.
TEST_F(Transactions, MadeUpCurrencyOfTheQuoteServiceFallsBackToTheBaseCurrency) {
    // "ZZZ" has the shape of a code but is not a known one, "EURO" is too long, and "usd" is not
    // accepted in small letters from the service, although a user may type a chosen code that way.
    for (const char* code : {"ZZZ", "usd", "EURO"}) {
        SCOPED_TRACE(code);
        quotes.answer("/v8/finance/chart/AAPL", {200, testsupport::chartAnswer(code, {190})});
        StdoutCapture out;
        // A note of its own: an identical post would be answered as the first was.
        expectRedirectTo(anna->post("/portfolio/transaction", with(recordForm(), "note", code)),
                         depot);
        EXPECT_EQ(activitiesOf(depot).back().Currency, "EUR");
        // Compares the first line alone, since the later ones contain the id of the row. Without
        // any line feed, find returns npos, adding 1 wraps to 0, and the empty text makes the
        // comparison fail as it should.
        EXPECT_EQ(out.text().substr(0, out.text().find('\n') + 1),
                  "Warning: Could not fetch currency for stock AAPL: no known currency code in "
                  "the answer. Using portfolio base currency.\n");
    }
}

// The reader refuses an answer nested beyond its limit as it refuses any other broken answer.
TEST_F(Transactions, DeeplyNestedChartAnswerFallsBackToTheBaseCurrency) {
    // At 300000 levels a reader that recursed without a limit could run out of stack. The post
    // must still succeed and store the row in the base currency.
    quotes.answer("/v8/finance/chart/AAPL", {200, testsupport::chartAnswerWithNestedError(300000)});
    StdoutCapture out;
    auto r = anna->post("/portfolio/transaction", recordForm());
    std::string lines = out.text();
    expectRedirectTo(r, depot);
    auto stored = activitiesOf(depot);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Currency, "EUR");
    EXPECT_EQ(lines.substr(0, lines.find('\n') + 1),
              "Warning: Could not fetch currency for stock AAPL: json: The JSON document was "
              "too deep (too many nested objects and arrays). Using portfolio base currency.\n");
}

// Adds one stored purchase to the depot for the tests that change or delete a transaction. The
// depot, the form helpers and the quote answers come from the parent fixture.
class Edits : public Transactions {
  protected:
    void SetUp() override {
        Transactions::SetUp();
        // A failed ASSERT in the parent's SetUp leaves only that function. Without this check the
        // set-up would go on and attach an activity to depot 0.
        if (HasFatalFailure()) return;
        activity = addActivity(depot, "AAPL", "BUY", 10, 150.25, "USD",
                               testsupport::day(2025, 7, 1), "erste");
        // Fees and taxes are set by no form; an edit must keep them.
        ASSERT_TRUE(server->db().exec("UPDATE activities SET fee = 2.5, taxes = 1.25 WHERE id = ?",
                                      {activity.ID}));
    }

    // Type, amount, price, date and note all differ from the stored row, so each overwritten field
    // can be seen. Currency, fee and taxes are left out: the currency is then asked for again, and
    // the other two must keep their values.
    httplib::Params editForm() const {
        return {{"activity_id", std::to_string(activity.ID)},
                {"portfolio_id", std::to_string(depot)},
                {"type", "SELL"},
                {"stock", "AAPL"},
                {"amount", "4"},
                {"price", "160"},
                {"date", "2025-07-02"},
                {"note", ""}};
    }

    // The activity as it was added. It is not refreshed after an edit, so the tests use its id and
    // read the current values from the database.
    model::Activity activity;
};

TEST_F(Edits, EditAnswersInTheOrderOfItsChecks) {
    // Bert's activity and anna's second portfolio serve two different refusals: the first fails
    // because the activity is not anna's, the second because her own activity lies in another
    // portfolio.
    testsupport::BrowserSession bert("127.0.0.1", server->port());
    ASSERT_TRUE(bert.signIn("bert"));
    const std::uint64_t bertsDepot = createPortfolio(bert, "Bert", "USD");
    auto bertsActivity =
        addActivity(bertsDepot, "AAPL", "BUY", 1, 1, "USD", testsupport::day(2025, 7, 1));
    const std::uint64_t second = createPortfolio(*anna, "Zweites", "EUR");
    const httplib::Params ok = editForm();

    // Here the portfolio id is checked before the amount, while recording checks it after the
    // date. A missing portfolio id is reported as an invalid id, but a missing activity id counts
    // as an empty required field. The last rows show that ownership of the activity is looked at
    // before the portfolio named in the form is compared with it.
    const FormCase cases[] = {
        {"missing activity id beats a bad portfolio id",
         with(without(ok, "activity_id"), "portfolio_id", "x"), 400,
         "Alle Pflichtfelder müssen ausgefüllt werden"},
        {"empty type beats a bad amount", with(with(ok, "type", ""), "amount", "x"), 400,
         "Alle Pflichtfelder müssen ausgefüllt werden"},
        {"bad activity id beats a bad portfolio id",
         with(with(ok, "activity_id", "-1"), "portfolio_id", "x"), 400, "Ungültige Aktivitäts-ID"},
        {"activity id beyond 32 bits", with(ok, "activity_id", "4294967296"), 400,
         "Ungültige Aktivitäts-ID"},
        {"missing portfolio id", without(ok, "portfolio_id"), 400, "Ungültige Portfolio-ID"},
        {"bad portfolio id beats a bad amount",
         with(with(ok, "portfolio_id", "12/"), "amount", "x"), 400, "Ungültige Portfolio-ID"},
        {"bad amount", with(ok, "amount", "NaN"), 400, "Ungültiger Betrag"},
        {"bad price", with(ok, "price", "inf"), 400, "Ungültiger Preis"},
        {"bad date", with(ok, "date", "2025-13-01"), 400, "Ungültiges Datum"},
        {"no such activity", with(ok, "activity_id", "0"), 400,
         "Aktivität nicht gefunden oder keine Berechtigung"},
        {"another user's activity", with(ok, "activity_id", std::to_string(bertsActivity.ID)), 400,
         "Aktivität nicht gefunden oder keine Berechtigung"},
        {"another portfolio of the same user", with(ok, "portfolio_id", std::to_string(second)),
         400, "Aktivität gehört nicht zu diesem Portfolio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectError(anna->post("/portfolio/transaction/edit", c.form), c.status, c.message);
    }
    auto stored = activitiesOf(depot);
    // One row with its old type and price means that none of the refused edits wrote anything or
    // added a row.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Type, "BUY");
    EXPECT_EQ(stored[0].Price, 150.25);

    // The portfolio row is gone while its activity is still live: the ownership selection does
    // not look at the portfolio's deletion mark, the portfolio lookup does.
    ASSERT_TRUE(
        server->db().exec("UPDATE portfolios SET deleted_at = '2025-07-01 00:00:00+00:00' "
                          "WHERE id = ?",
                          {depot}));
    // The same form would be accepted with the portfolio in place, so the refusal comes from the
    // deletion mark alone.
    expectError(anna->post("/portfolio/transaction/edit", ok), 400, "Portfolio nicht gefunden");
}

TEST_F(Edits, EditOverwritesTheFormFieldsAndKeepsTheRest) {
    // Read before the edit, so that the creation time and the portfolio can be compared with
    // values the edit had no part in.
    auto before = storedActivityRows().at(0);
    StdoutCapture out;
    auto r = anna->post("/portfolio/transaction/edit", editForm());
    std::string lines = out.text();
    expectRedirectTo(r, depot);

    auto row = storedActivityRows().at(0);
    EXPECT_EQ(row.at("type"), "SELL");
    EXPECT_EQ(row.at("amount"), "4");
    EXPECT_EQ(row.at("price"), "160");
    EXPECT_EQ(row.at("currency"), "USD");
    EXPECT_EQ(row.at("date"), "2025-07-02 00:00:00+00:00");
    // An empty note in the form clears the stored "erste"; it is not taken as a field left
    // unchanged. Fee and taxes, which the form does not contain at all, keep 2.5 and 1.25.
    EXPECT_EQ(row.at("note"), "");
    EXPECT_EQ(row.at("fee"), "2.5");
    EXPECT_EQ(row.at("taxes"), "1.25");
    EXPECT_EQ(row.at("portfolio_id"), before.at("portfolio_id"));
    EXPECT_EQ(row.at("created_at"), before.at("created_at"));
    // No "Stock ... currency" line on this path.
    EXPECT_EQ(lines, "Activity updated successfully: ID=" + std::to_string(activity.ID) +
                         ", Type=SELL, Stock=AAPL, Portfolio=" + std::to_string(depot) + "\n");
}

TEST_F(Edits, EditTakesThePoundPriceOfAPenceSymbolAsEntered) {
    auto pence = addActivity(depot, "VOD.L", "BUY", 100, 12.5, "GBP", testsupport::day(2025, 7, 1));
    // Takes the edit form over to the new activity: the id and the stock have to change together,
    // as the form otherwise belongs to the AAPL row.
    auto form =
        with(with(with(editForm(), "activity_id", std::to_string(pence.ID)), "stock", "VOD.L"),
             "price", "12.50");
    StdoutCapture out;
    expectRedirectTo(anna->post("/portfolio/transaction/edit", form), depot);
    std::string lines = out.text();
    // Looked up by id, because the depot now holds two activities.
    auto stored = server->db().firstActivity(db::Where{"id = ?", {pence.ID}});
    ASSERT_TRUE(stored);
    // Recording divides a pence price by 100, but an edit starts from the stored price, which is
    // in pounds already. Dividing again would turn 12.5 into 0.125, and once more with each
    // further save.
    EXPECT_EQ(stored->Price, 12.5);
    EXPECT_EQ(stored->Currency, "GBP");
    EXPECT_EQ(lines.find("Converted"), std::string::npos) << lines;
}

// An edit asks again: an unknown symbol is refused and the row left as it was; a service that
// cannot answer marks the guess, and a later edit that gets an answer, or names the currency,
// clears the mark.
TEST_F(Edits, EditRefusesAnUnknownSymbolAndMarksOrClearsTheGuess) {
    // This capture spans the refused edit and the one after it, so the text read below holds the
    // warnings of both.
    StdoutCapture out;
    expectError(anna->post("/portfolio/transaction/edit", with(editForm(), "stock", "nope")), 400,
                "Unbekanntes Wertpapier: NOPE");
    EXPECT_EQ(activitiesOf(depot).at(0).Stock, "AAPL");

    // From here the symbol is still known but the service fails, which leads to the fallback and
    // not to a refusal: the row's USD is replaced by the depot's EUR and marked.
    quotes.answer("/v8/finance/chart/AAPL", {503, "unavailable", "text/plain"});
    expectRedirectTo(anna->post("/portfolio/transaction/edit", editForm()), depot);
    std::string lines = out.text();
    EXPECT_NE(lines.find("Warning: Stock NOPE is unknown to the quote service: Fehler: HTTP "
                         "Status 404 Not Found\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("Warning: Could not fetch currency for stock AAPL: "), std::string::npos)
        << lines;
    auto a = activitiesOf(depot).at(0);
    EXPECT_EQ(a.Currency, "EUR");
    EXPECT_TRUE(a.CurrencyEstimated);

    // The service answers again: the plain form stores its currency and no mark.
    quotes.answer("/v8/finance/chart/AAPL", {200, testsupport::chartAnswer("USD", {190})});
    // The note makes this form differ from the edit sent shortly before. An identical post would
    // be answered as that one was, without asking the service again, and the mark would stay.
    expectRedirectTo(anna->post("/portfolio/transaction/edit", with(editForm(), "note", "wieder")),
                     depot);
    a = activitiesOf(depot).at(0);
    EXPECT_EQ(a.Currency, "USD");
    EXPECT_FALSE(a.CurrencyEstimated);

    // A currency named in the dialog while the service is down: stored as given, no mark; a
    // pence price is the stored price in pounds, as the dialog shows it.
    quotes.answer("/v8/finance/chart/AAPL", {503, "unavailable", "text/plain"});
    // The chosen "GBp" is stored as GBP, but unlike in recording the price is not divided: 12.5 is
    // already the pound price.
    expectRedirectTo(anna->post("/portfolio/transaction/edit",
                                with(with(editForm(), "currency", "GBp"), "price", "12.5")),
                     depot);
    a = activitiesOf(depot).at(0);
    EXPECT_EQ(a.Currency, "GBP");
    EXPECT_EQ(a.Price, 12.5);
    EXPECT_FALSE(a.CurrencyEstimated);
}

// The service cannot be reached at all (nothing listens): the transaction is stored, marked.
TEST(TransactionsWithoutQuoteService, RefusedConnectionStoresTheBaseCurrencyMarked) {
    // Declared before the server, as is the rate service, so both are destroyed after it and their
    // addresses hold for as long as the server runs.
    testsupport::RefusingAddress refusing;
    testsupport::FakeService rates;
    app::Settings settings;
    settings.quoteBaseUrl = refusing.baseUrl();
    // Both rate addresses lead to the local fake, so the test does not depend on an outside rate
    // service.
    settings.rateBaseUrl = rates.baseUrl();
    settings.fallbackRateBaseUrl = rates.baseUrl();
    testsupport::TestServer server(settings);
    testsupport::BrowserSession anna("127.0.0.1", server.port());
    ASSERT_TRUE(anna.signIn("anna"));
    auto created = anna.post("/portfolio/create", {{"name", "Depot"}, {"base_currency", "EUR"}});
    ASSERT_TRUE(created);
    // The transaction below names portfolio 1, which holds because this is the first portfolio
    // created on a fresh server; if creating it failed, the test has to stop here.
    ASSERT_EQ(created->status, 303);
    auto r = anna.post("/portfolio/transaction", {{"portfolio_id", "1"},
                                                  {"type", "BUY"},
                                                  {"stock", "AAPL"},
                                                  {"amount", "1"},
                                                  {"price", "100"},
                                                  {"date", "2025-07-01"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303) << r->body;
    auto stored = server.db().allActivities(db::Where{"portfolio_id = ?", {1}});
    // The query result can be empty-handed as a whole, which is something other than a list
    // without rows, so it is checked before it is dereferenced.
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->front().Currency, "EUR");
    EXPECT_TRUE(stored->front().CurrencyEstimated);
}

// The lists say which rows hold a guessed currency, and the page names their stocks above
// them, until an edit names the currency.
TEST_F(Transactions, GuessedCurrencyIsShownInTheListsUntilItIsNamed) {
    // DOWN gets its currency by the fallback and AAPL by a normal answer, which puts one marked
    // and one unmarked row side by side in the same list.
    quotes.answer("/v8/finance/chart/DOWN", {503, "unavailable", "text/plain"});
    expectRedirectTo(anna->post("/portfolio/transaction", with(recordForm(), "stock", "DOWN")),
                     depot);
    expectRedirectTo(anna->post("/portfolio/transaction", recordForm()), depot);
    const auto stored = activitiesOf(depot);
    ASSERT_EQ(stored.size(), 2u);
    // The closing tag belongs to the search text: the alert above the list begins with the same
    // words, and without the tag it would be counted as a badge too.
    const std::string badge = "Währung geschätzt</span>";
    const std::string alert =
        "Währung geschätzt für: DOWN – der Kursdienst konnte beim Speichern keine Währung "
        "nennen, angenommen wurde die Basiswährung EUR.";
    const std::string page = "/portfolio/" + std::to_string(depot);
    const std::string history = "/portfolio/transactions?id=" + std::to_string(depot);
    // The portfolio page and the history page must show the same marks; the trace tells which of
    // them failed.
    for (const std::string& path : {page, history}) {
        SCOPED_TRACE(path);
        auto r = anna->get(path);
        ASSERT_TRUE(r);
        const std::string& body = r->body;
        EXPECT_EQ(testsupport::occurrences(body, badge), 1u) << "only the guessed row";
        EXPECT_EQ(testsupport::occurrences(body, alert), 1u);
        EXPECT_EQ(testsupport::occurrences(body, R"(data-activity-currency-estimated="1")"), 1u);
    }

    // Builds an edit of the DOWN row from the record form. The stock has to be set back to DOWN,
    // because the record form names AAPL. The service still answers 503, so it is the named
    // currency that clears the mark.
    auto edit = recordForm();
    edit.erase("note");
    edit.emplace("activity_id", std::to_string(stored[0].ID));
    edit = with(with(edit, "stock", "DOWN"), "currency", "USD");
    expectRedirectTo(anna->post("/portfolio/transaction/edit", edit), depot);
    auto after = anna->get(page);
    ASSERT_TRUE(after);
    const std::string& body = after->body;
    EXPECT_EQ(body.find(badge), std::string::npos);
    // Searches for the beginning of the alert rather than its full text, so an alert naming some
    // other stock would also be found.
    EXPECT_EQ(body.find("Währung geschätzt für"), std::string::npos);
    EXPECT_EQ(activitiesOf(depot).at(0).Currency, "USD");
}

TEST_F(Edits, DeleteAnswersInOrderAndDeletesOnce) {
    const std::uint64_t second = createPortfolio(*anna, "Zweites", "EUR");
    // Deleting needs just these two ids. Unlike in an edit, a missing portfolio id is reported
    // here together with a missing activity id as a required field.
    const httplib::Params ok = {{"activity_id", std::to_string(activity.ID)},
                                {"portfolio_id", std::to_string(depot)}};
    const FormCase cases[] = {
        {"missing activity id", without(ok, "activity_id"), 400,
         "Aktivitäts-ID und Portfolio-ID sind erforderlich"},
        {"missing portfolio id", without(ok, "portfolio_id"), 400,
         "Aktivitäts-ID und Portfolio-ID sind erforderlich"},
        {"bad activity id beats a bad portfolio id",
         with(with(ok, "activity_id", "x"), "portfolio_id", "x"), 400, "Ungültige Aktivitäts-ID"},
        {"bad portfolio id", with(ok, "portfolio_id", "4294967296"), 400, "Ungültige Portfolio-ID"},
        {"no such activity", with(ok, "activity_id", "4294967295"), 400,
         "Aktivität nicht gefunden oder keine Berechtigung"},
        {"another portfolio of the same user", with(ok, "portfolio_id", std::to_string(second)),
         400, "Aktivität gehört nicht zu diesem Portfolio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectError(anna->post("/portfolio/transaction/delete", c.form), c.status, c.message);
    }
    // Bert sends anna's valid form unchanged, while the activity is still live; after the deletion
    // the same answer would say nothing about ownership.
    testsupport::BrowserSession bert("127.0.0.1", server->port());
    ASSERT_TRUE(bert.signIn("bert"));
    expectError(bert.post("/portfolio/transaction/delete", ok), 400,
                "Aktivität nicht gefunden oder keine Berechtigung");
    ASSERT_EQ(activitiesOf(depot).size(), 1u);

    StdoutCapture out;
    auto r = anna->post("/portfolio/transaction/delete", ok);
    std::string lines = out.text();
    expectRedirectTo(r, depot);
    // Type and stock in the line come from the stored activity, since the form did not contain
    // them.
    EXPECT_EQ(lines, "Activity deleted successfully: ID=" + std::to_string(activity.ID) +
                         ", Type=BUY, Stock=AAPL, Portfolio=" + std::to_string(depot) + "\n");
    EXPECT_TRUE(activitiesOf(depot).empty());
    // The row stays in the file, marked.
    auto rows = storedActivityRows();
    // The raw rows include deleted ones, while activitiesOf leaves them out; that is why the list
    // above is empty and one row is still found here.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].at("deleted_at"), "NULL");

    // Sent again at once, the same post is answered as the first was and does nothing twice;
    // any other post for the deleted activity finds it no more.
    StdoutCapture again;
    expectRedirectTo(anna->post("/portfolio/transaction/delete", ok), depot);
    // The redirect alone would not show whether the deletion ran a second time; the missing log
    // line does.
    EXPECT_EQ(again.text(), "");
    // The added zero names the same portfolio but makes the form a different text, so it is not
    // taken for a repeat and goes through the checks, where the deleted activity is no longer
    // found.
    expectError(anna->post("/portfolio/transaction/delete",
                           with(ok, "portfolio_id", "0" + std::to_string(depot))),
                400, "Aktivität nicht gefunden oder keine Berechtigung");
    expectError(anna->post("/portfolio/transaction/edit", editForm()), 400,
                "Aktivität nicht gefunden oder keine Berechtigung");
}

TEST_F(Transactions, TheSamePostSentTwiceWhileTheQuoteServiceIsSlowStoresOneRow) {
    // The delay of 800 ms holds the first post inside the quote request. The second starts after
    // about 200 ms, so it arrives before the first has stored its row and cannot find it in the
    // database.
    quotes.answer("/v8/finance/chart/AAPL",
                  testsupport::FakeAnswer{200, testsupport::chartAnswer("USD", {190})}.withDelay(
                      std::chrono::milliseconds(800)));
    // The second on a connection of its own, with the same session, while the first waits.
    std::optional<httplib::Result> first;
    std::thread t([&] { first.emplace(anna->post("/portfolio/transaction", recordForm())); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    httplib::Result repeated =
        postWithCookie("/portfolio/transaction", anna->cookie(), recordForm());
    // The result of the first post may be read only after the join. No ASSERT may stand between
    // starting the thread and this line: an early return would destroy a thread that is still
    // joinable, which ends the program.
    t.join();
    ASSERT_TRUE(first.has_value());
    expectRedirectTo(*first, depot);
    expectRedirectTo(repeated, depot);
    // Both posts are redirected as if they had succeeded, so the single row is what shows that the
    // second was recognized as a repeat.
    EXPECT_EQ(activitiesOf(depot).size(), 1u);
    // Another user's identical form is theirs: no answer of anna's is given to bert.
    testsupport::BrowserSession bert("127.0.0.1", server->port());
    ASSERT_TRUE(bert.signIn("bert"));
    expectError(bert.post("/portfolio/transaction", recordForm()), 400,
                "Portfolio nicht gefunden oder keine Berechtigung");
    // A different form is a new transaction.
    expectRedirectTo(anna->post("/portfolio/transaction", with(recordForm(), "amount", "11")),
                     depot);
    EXPECT_EQ(activitiesOf(depot).size(), 2u);
}

}  // namespace
