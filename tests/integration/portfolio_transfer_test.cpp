// The transaction file through the real server with a fake quote service: export and import
// back (the round trip), the preview and its confirm, the refusals of bad files with nothing
// stored, the German spreadsheet file, duplicates, currencies asked once per symbol with the
// pence rule, and who may export or import what.
#include <gtest/gtest.h>

#include <map>

#include "import_form.h"
#include "internal/platform/time.h"
#include "portfolio_world.h"

using testsupport::confirmOf;
using testsupport::FakeAnswer;
using testsupport::importUpload;
using testsupport::StdoutCapture;

namespace {

// Each test runs on the world that PortfolioWorld builds: a server, a scripted quote service and
// the signed-in user anna. An import takes two requests to the same path. preview() uploads a file
// and returns the page, confirm() posts back the form found in that page, and importFile() chains
// the two for files that must go through. All three act as anna, so tests with another user send
// their requests themselves.
class Transfer : public testsupport::PortfolioWorld {
  protected:
    void SetUp() override {
        PortfolioWorld::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below would go on with a world that is half built.
        if (HasFatalFailure()) return;
        // Only these two symbols are scripted for every test. VOD.L is quoted in pence ("GBp"),
        // which brings the pence rule into play. A test that needs an answer for another symbol
        // scripts it itself.
        quotes.answer("/v8/finance/chart/AAPL", {200, testsupport::chartAnswer("USD", {190})});
        quotes.answer("/v8/finance/chart/VOD.L", {200, testsupport::chartAnswer("GBp", {70})});
        // The colon, the blanks and the umlaut give the export's file name something to replace.
        // The base currency EUR differs from both quoted currencies, so a row that fell back to it
        // can be told from one that was looked up.
        depot = createPortfolio(*anna, "Mein Depot: ü", "EUR");
        ASSERT_NE(depot, 0u);
    }

    std::string exportPath(std::uint64_t id) const {
        return "/portfolio/export?id=" + std::to_string(id);
    }

    // The preview of an upload; a test failure unless it answers with `status`.
    std::string preview(std::uint64_t id, const std::string& file, int status = 200) {
        // The function returns a string, so a fatal ASSERT cannot be used here. Without an answer
        // it reports the failure and returns an empty page, in which the callers' searches then
        // find nothing.
        auto r = anna->postMultipart("/portfolio/import", importUpload(id, file));
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->status, status) << r->body;
        return r->body;
    }

    // Confirms a preview as the browser would.
    httplib::Result confirm(const std::string& page, bool skipErrors = false,
                            bool importDuplicates = false) {
        // Both flags are off by default, like boxes nobody ticked. The form is taken from the page
        // itself, so what is confirmed is what that preview carried.
        auto parts = confirmOf(page, skipErrors, importDuplicates);
        EXPECT_TRUE(parts) << "no confirm form";
        // Without a form an empty request is sent instead of reading an empty optional. The caller
        // still gets a result to check, and the failure above names the cause.
        return anna->postMultipart("/portfolio/import",
                                   parts.value_or(httplib::MultipartFormDataItems{}));
    }

    // Uploads and confirms; expects the redirect to the portfolio page.
    void importFile(std::uint64_t id, const std::string& file, bool importDuplicates = false) {
        auto r = confirm(preview(id, file), false, importDuplicates);
        expectRedirectTo(r, id);
    }

    std::uint64_t depot = 0;
};

// The rows are added out of date order and with values that are hard to write as text. The export
// is compared byte by byte, imported into a second portfolio and exported again. Equal bytes show
// that nothing was lost or changed on the way.
TEST_F(Transfer, RoundTripGivesTheSameFile) {
    // A note that begins with "=" would be run as a formula by a spreadsheet. The export puts an
    // apostrophe before it and the import takes it off again.
    addActivity(depot, "VOD.L", "BUY", 100, 12.5, "GBP", testsupport::day(2025, 7, 1),
                "=HYPERLINK(\"http://x\")");
    // 0.1 + 0.2 is 0.30000000000000004 as a double, so an export with fewer digits would change
    // the amount. The comma, the quotes and the line break force the note into a quoted cell with
    // its quotes doubled.
    addActivity(depot, "AAPL", "BUY", 0.1 + 0.2, 185.123456789, "USD",
                testsupport::day(2024, 2, 29), "erste, \"gute\"\nZeile");
    // The guard covers the stock column too, here because of the leading "-". The price is written
    // as 1e+06, which the import must read back, and the blanks around the note must survive.
    addActivity(depot, "-AAPL", "SELL", 2, 1e6, "USD", testsupport::day(2025, 7, 1), "  Blanks  ");
    addActivity(depot, "AAPL", "DIVIDEND", 3.5, 0, "USD", testsupport::day(2025, 8, 15), "@home");
    // FEE and SPLIT are not among the types the import names as allowed in its error message for a
    // bad type, yet a file that holds them has to come back whole.
    addActivity(depot, "AAPL", "FEE", 1, 0, "USD", testsupport::day(2025, 8, 16));
    addActivity(depot, "AAPL", "SPLIT", 4, 1, "USD", testsupport::day(2025, 8, 31));
    {
        // Fee and taxes are written by no form; set them as another program could have.
        auto stored = activitiesOf(depot);
        // The first stored row is the VOD.L purchase added first, so the expected file shows 4.95
        // and 0.5 on that line and 0 on the others.
        ASSERT_TRUE(server->db().exec("UPDATE activities SET fee = 4.95, taxes = 0.5 WHERE id = ?",
                                      {stored[0].ID}));
    }
    // This is the third row dated 2025-07-01. Rows of one day keep the order in which they were
    // added, so the file lists VOD.L, -AAPL and then SAP.
    addActivity(depot, "SAP", "BUY", 1, 100, "EUR", testsupport::day(2025, 7, 1));
    // A deleted row is no part of the file.
    auto gone = addActivity(depot, "GONE", "BUY", 1, 1, "EUR", testsupport::day(2025, 1, 1));
    ASSERT_TRUE(server->db().remove(gone));

    auto first = anna->get(exportPath(depot));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    EXPECT_EQ(first->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    const std::string today = platform::dateText(platform::systemClock().now());
    // "Mein Depot: ü" becomes "Mein_Depot_ue": the blank turns into an underscore, the colon with
    // its blank into a single one, and the umlaut is spelled out.
    EXPECT_EQ(first->get_header_value("Content-Disposition"),
              "attachment; filename=\"Mein_Depot_ue-" + today + ".csv\"");
    // Rows end in CRLF while the line break inside the quoted note stays a bare LF. The apostrophe
    // guard stands inside the quotes, as part of the cell's text.
    EXPECT_EQ(first->body,
              "date,type,stock,amount,price,currency,fee,taxes,note\r\n"
              "2024-02-29,BUY,AAPL,0.30000000000000004,185.123456789,USD,0,0,"
              "\"erste, \"\"gute\"\"\nZeile\"\r\n"
              "2025-07-01,BUY,VOD.L,100,12.5,GBP,4.95,0.5,\"'=HYPERLINK(\"\"http://x\"\")\"\r\n"
              "2025-07-01,SELL,'-AAPL,2,1e+06,USD,0,0,\"  Blanks  \"\r\n"
              "2025-07-01,BUY,SAP,1,100,EUR,0,0,\r\n"
              "2025-08-15,DIVIDEND,AAPL,3.5,0,USD,0,0,'@home\r\n"
              "2025-08-16,FEE,AAPL,1,0,USD,0,0,\r\n"
              "2025-08-31,SPLIT,AAPL,4,1,USD,0,0,\r\n");

    // The copy's base currency is USD while the file holds GBP and EUR rows, so a base currency
    // that leaked into the rows would change the second export.
    std::uint64_t copy = createPortfolio(*anna, "Kopie", "USD");
    // Requests made so far are dropped, so the check after the import sees only what the import
    // asked.
    quotes.clearRequests();
    importFile(copy, first->body);
    // Every row named its currency: nothing was asked.
    EXPECT_TRUE(quotes.requests().empty());

    auto again = anna->get(exportPath(copy));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, first->body);
    EXPECT_EQ(again->get_header_value("Content-Disposition"),
              "attachment; filename=\"Kopie-" + today + ".csv\"");
    // The formula cells are stored as they were written, without the guard.
    auto copied = activitiesOf(copy);
    // Eight rows were added and one was deleted. The copies are stored in the order of the file,
    // so index 1 is the VOD.L row and index 2 is -AAPL.
    ASSERT_EQ(copied.size(), 7u);
    EXPECT_EQ(copied[1].Note, "=HYPERLINK(\"http://x\")");
    EXPECT_EQ(copied[2].Stock, "-AAPL");
    EXPECT_EQ(copied[1].Fee, 4.95);
    EXPECT_EQ(copied[1].Taxes, 0.5);
}

// Where the quote service cannot answer, the rows take the base currency marked as a guess,
// through the confirm; a currency the file names is no guess, and is asked of no one.
TEST_F(Transfer, CurrencyThatCouldNotBeAskedIsImportedAsAGuess) {
    // A 503 says nothing about the symbol itself, unlike the 404 in the next test. The page must
    // therefore speak of a currency it could not find out, and not of an unknown stock.
    quotes.answer("/v8/finance/chart/DOWN", {503, "unavailable", "text/plain"});
    std::string page = preview(depot,
                               "Datum,Typ,Wertpapier,Anzahl,Preis\n"
                               "2025-07-01,Kauf,DOWN,1,10\n"
                               "2025-07-02,Kauf,AAPL,2,20\n");
    EXPECT_NE(page.find("Für DOWN konnte keine Währung ermittelt werden; verwendet wird die "
                        "Basiswährung EUR, die Zeilen werden als „Währung geschätzt“ markiert."),
              std::string::npos);
    EXPECT_EQ(page.find("Unbekanntes Wertpapier"), std::string::npos);
    // The service answers again before the confirm: what the preview showed is stored.
    quotes.answer("/v8/finance/chart/DOWN", {200, testsupport::chartAnswer("USD", {9})});
    expectRedirectTo(confirm(page), depot);
    auto stored = activitiesOf(depot);
    // DOWN is stored with EUR although the service would now say USD. A second lookup during the
    // confirm would show up here as a changed currency.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].Currency, "EUR");
    EXPECT_TRUE(stored[0].CurrencyEstimated);
    EXPECT_FALSE(stored[1].CurrencyEstimated);

    // A fresh portfolio is needed, because the row below equals the DOWN row already stored in
    // depot and would count as a duplicate there.
    const std::uint64_t other = createPortfolio(*anna, "Zweites", "EUR");
    quotes.clearRequests();
    expectRedirectTo(confirm(preview(other,
                                     "Datum,Typ,Wertpapier,Anzahl,Preis,Währung\n"
                                     "2025-07-01,Kauf,DOWN,1,10,EUR\n")),
                     other);
    EXPECT_TRUE(quotes.requests().empty());
    // at() throws on an empty list, so a failed import ends as a failed test and not as a read
    // past the end.
    EXPECT_FALSE(activitiesOf(other).at(0).CurrencyEstimated);
}

// Five rows cover a plain purchase, pence prices, a sale and a symbol the service answers with
// 404. The test first looks at the page with nothing stored, then confirms and compares the stored
// rows one by one.
TEST_F(Transfer, PreviewShowsTheRowsAsTheyWillBeStoredAndStoresNothing) {
    quotes.answer("/v8/finance/chart/NOPE", {404, "{}"});
    const std::string file =
        "Datum,Typ,Wertpapier,Anzahl,Preis,Notiz\n"
        "2025-07-01,Kauf,AAPL,10,185.5,a\n"
        "2025-07-02,Kauf,VOD.L,100,1250,b\n"
        "2025-07-03,Verkauf,AAPL,5,190,c\n"
        "2025-07-04,Dividende,NOPE,7,0,d\n"
        "2025-07-05,Kauf,VOD.L,10,1300,e\n";
    // The capture must be in place before the upload. The whole output is compared, so a second
    // warning or any other line would fail the test.
    StdoutCapture out;
    std::string page = preview(depot, file);
    EXPECT_EQ(out.text(),
              "Warning: Could not fetch currency for stock NOPE: Fehler: HTTP Status 404 Not "
              "Found. Using portfolio base currency.\n");
    // Once per symbol, whatever the number of its rows.
    EXPECT_EQ(quotes.requestsTo("/v8/finance/chart/AAPL").size(), 1u);
    EXPECT_EQ(quotes.requestsTo("/v8/finance/chart/VOD.L").size(), 1u);
    EXPECT_EQ(quotes.requestsTo("/v8/finance/chart/NOPE").size(), 1u);
    EXPECT_TRUE(activitiesOf(depot).empty());

    EXPECT_NE(page.find("<title>Import: Mein Depot: ü</title>"), std::string::npos);
    // The row with the unknown symbol NOPE counts as new and not as faulty, so the confirm needs
    // no tick for it.
    EXPECT_NE(page.find("5 Zeilen: 5 neu, 0 bereits vorhanden, 0 fehlerhaft"), std::string::npos);
    // Pence become pounds, as the transaction form stores them.
    EXPECT_NE(page.find(R"(<tr><td class="text-muted">3</td><td>02.07.2025</td><td><span )"
                        R"(class="badge bg-green text-dark">Kauf</span></td><td>VOD.L</td><td )"
                        R"(class="text-end">100</td><td class="text-end">12.5</td><td>GBP</td>)"),
              std::string::npos);
    // A symbol the service does not know is warned of, and its rows stay: a delisted stock is
    // real history. Its currency is a guess, and the row says so.
    EXPECT_NE(page.find("Unbekanntes Wertpapier: NOPE – der Kursdienst kennt diese Symbole nicht"),
              std::string::npos);
    // Only the NOPE row may carry the mark. The currencies of the other four rows came from the
    // service.
    EXPECT_EQ(testsupport::occurrences(page, "Währung geschätzt</span>"), 1u);

    // The confirm stores what the preview showed without asking again.
    quotes.clearRequests();
    // A capture of its own for the confirm shows that the currency warning is not logged a second
    // time.
    StdoutCapture confirmOut;
    expectRedirectTo(confirm(page), depot);
    EXPECT_TRUE(quotes.requests().empty());
    auto stored = activitiesOf(depot);
    EXPECT_EQ(confirmOut.text(), "Activities imported successfully: Count=5, Portfolio=" +
                                     std::to_string(depot) + "\n");
    ASSERT_EQ(stored.size(), 5u);
    struct Expected {
        const char* stock;
        const char* type;
        double amount, price;
        const char* currency;
        const char* note;
    };
    // The VOD.L prices 1250 and 1300 are stored as 12.5 and 13 with GBP in place of GBp. NOPE gets
    // the portfolio's EUR, and the German type names are stored as their English codes.
    const Expected expected[] = {{"AAPL", "BUY", 10, 185.5, "USD", "a"},
                                 {"VOD.L", "BUY", 100, 12.5, "GBP", "b"},
                                 {"AAPL", "SELL", 5, 190, "USD", "c"},
                                 {"NOPE", "DIVIDEND", 7, 0, "EUR", "d"},
                                 {"VOD.L", "BUY", 10, 13, "GBP", "e"}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(stored[i].CurrencyEstimated, std::string(expected[i].stock) == "NOPE");
        EXPECT_EQ(stored[i].Stock, expected[i].stock);
        EXPECT_EQ(stored[i].Type, expected[i].type);
        EXPECT_EQ(stored[i].Amount, expected[i].amount);
        EXPECT_EQ(stored[i].Price, expected[i].price);
        EXPECT_EQ(stored[i].Currency, expected[i].currency);
        EXPECT_EQ(stored[i].Note, expected[i].note);
        // The file dates its rows from 1 to 5 July, so row i must carry day i + 1. This also
        // proves that the order of the file is kept.
        EXPECT_EQ(stored[i].Date, testsupport::day(2025, 7, static_cast<int>(i) + 1));
    }
}

// With semicolons between the columns the comma is free to be the decimal sign and the dot groups
// thousands: "1.000" is 1000 and "1.234,5" is 1234.5. The file also has a byte order mark, a date
// without leading zeros, empty cells for fee, taxes and note, a quoted semicolon and a column
// "Depot" that the import does not need.
TEST_F(Transfer, GermanSemicolonFileWithDecimalCommas) {
    const std::string file =
        "\xEF\xBB\xBF"
        "Datum;Typ;Wertpapier;Stück;Kurs;Währung;Gebühr;Steuern;Notiz;Depot\r\n"
        "01.07.2025;Kauf;SAP;1.000;123,45;EUR;4,95;0;Sparplan;Haupt\r\n"
        "2.7.2025;Verkauf;SAP;250;1.234,5;EUR;;1,5;\"Teil; verkauft\";Haupt\r\n"
        "03.07.2025;Dividende;VOD.L;1,5;0;GBp;10;;;Haupt\r\n";
    std::string page = preview(depot, file);
    EXPECT_NE(page.find("3 Zeilen: 3 neu, 0 bereits vorhanden, 0 fehlerhaft"), std::string::npos);
    // The file has a fee column, so the preview must show one as well.
    EXPECT_NE(page.find("<th class=\"text-end\">Gebühr</th>"), std::string::npos);
    expectRedirectTo(confirm(page), depot);
    auto stored = activitiesOf(depot);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].Amount, 1000);
    EXPECT_EQ(stored[0].Price, 123.45);
    EXPECT_EQ(stored[0].Fee, 4.95);
    EXPECT_EQ(stored[0].Note, "Sparplan");
    EXPECT_EQ(stored[1].Date, testsupport::day(2025, 7, 2));
    EXPECT_EQ(stored[1].Price, 1234.5);
    EXPECT_EQ(stored[1].Taxes, 1.5);
    EXPECT_EQ(stored[1].Note, "Teil; verkauft");
    // A file's own "GBp" follows the pence rule too, its fee with it.
    EXPECT_EQ(stored[2].Currency, "GBP");
    EXPECT_EQ(stored[2].Amount, 1.5);
    // The fee of 10 pence becomes 10 / 100 = 0.1 pounds. The amount of 1.5 above is a number of
    // shares and stays as it is.
    EXPECT_EQ(stored[2].Fee, 0.1);
}

// Some files are refused as a whole with 400, others get a page with status 200 that names the
// missing column or the faulty row. In each case a direct confirm must answer 400 and store
// nothing.
TEST_F(Transfer, BadFilesAreRefusedWithTheirMessageAndStoreNothing) {
    const std::string header = "date,type,stock,amount,price\n";
    std::string tooMany = header;
    // 10,001 rows are one more than the limit, and the header line comes on top of them.
    for (int i = 0; i < 10001; ++i) tooMany += "2025-07-01,BUY,SAP,1,2\n";
    struct Case {
        const char* name;
        std::string file;
        // This is the status of the preview only; the confirm further down has to answer 400 in
        // every case.
        int status;
        std::string message;
    };
    // The binary case passes its length along, because a string built from the literal alone would
    // end at the first zero byte. Its first byte, 0x89, cannot begin a character in UTF-8.
    const Case cases[] = {
        {"wrong separator", "Datum\tTyp\tWertpapier\tAnzahl\tPreis\n2025-07-01\tKauf\tSAP\t1\t2\n",
         400,
         "Die Kopfzeile enthält kein Trennzeichen: Die Spalten müssen durch Komma oder Semikolon "
         "getrennt sein."},
        // Not refused: the mapping step asks for the column.
        {"missing column", "date,type,stock,price\n2025-07-01,BUY,SAP,2\n", 200,
         "es fehlen: Anzahl"},
        {"bad number", header + "2025-07-01,BUY,SAP,1.5.0,2\n", 200,
         "Ungültiger Betrag (Spalte „amount“: „1.5.0“)"},
        {"bad date", header + "2025-02-30,BUY,SAP,1,2\n", 200,
         "Ungültiges Datum (Spalte „date“: „2025-02-30“)"},
        {"empty file", "", 400, "Die Datei ist leer."},
        {"binary garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff", 18), 400,
         "Die Datei ist keine Textdatei in UTF-8."},
        {"10,001 rows", tooMany, 400, "Die Datei hat mehr als 10.000 Zeilen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string page = preview(depot, c.file, c.status);
        EXPECT_NE(page.find(c.message), std::string::npos) << page.substr(0, 4000);
        // Confirming with every box ticked stores nothing either.
        auto parts = importUpload(depot, c.file);
        for (const char* name : {"confirm", "skip_errors", "import_duplicates"})
            parts.push_back({name, "1", "", ""});
        auto r = anna->postMultipart("/portfolio/import", parts);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400);
        EXPECT_TRUE(activitiesOf(depot).empty());
    }

    // Beyond the server's body limit the request is refused before any handler runs, in the
    // import's own words (once an empty answer the page showed as nothing), as a file and as
    // pasted text; other routes' refusals stay bare.
    std::string big = header;
    while (big.size() < (2u << 20)) big += "2025-07-01,BUY,SAP,1,2\n";
    // The text has grown to at least 2 MiB (2 << 20 = 2,097,152 bytes), twice the size named in
    // the message. It is sent once as the uploaded file and once in the field for pasted text.
    for (const auto& parts : {importUpload(depot, big), importUpload(depot, "", big)}) {
        auto r = anna->postMultipart("/portfolio/import", parts);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 413);
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(r->body,
                  "Die Datei ist größer als 1 MiB. Bitte teilen Sie sie in kleinere Dateien "
                  "auf.\n");
    }
    // The same oversized text goes to a route that is not the import. It gets the same status with
    // an empty body, so the German text belongs to the import alone.
    auto other = anna->post("/portfolio/transaction", httplib::Params{{"note", big}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 413);
    EXPECT_EQ(other->body, "");
    EXPECT_TRUE(activitiesOf(depot).empty());
}

// Separators only leave no row once empty rows are skipped: the server answers as for an empty
// file, whichever way the text arrives, and keeps serving.
TEST_F(Transfer, SeparatorsOnlyAreAnEmptyFileAsUploadPasteAndConfirm) {
    const std::string id = std::to_string(depot);
    // The cases include rows that end in CRLF, a comma right behind a byte order mark and a comma
    // between blanks. None of them leaves a cell with content.
    for (std::string text : {",", ";", ",,\r\n,\r\n", "\xEF\xBB\xBF,", " , \n\n"}) {
        // PrintToString writes control characters as escapes, so the trace shows which text
        // failed.
        SCOPED_TRACE(testing::PrintToString(text));
        // The third way is the confirm, which carries the file's text in the field "content" and
        // so reaches the server without an upload.
        const httplib::MultipartFormDataItems ways[] = {
            importUpload(depot, text),
            importUpload(depot, "", text),
            {{"portfolio_id", id, "", ""}, {"confirm", "1", "", ""}, {"content", text, "", ""}},
        };
        for (const auto& parts : ways) {
            auto r = anna->postMultipart("/portfolio/import", parts);
            // A missing result means the connection gave no answer at all. Since the loop goes on
            // with the same server, each later request also shows that it is still running.
            ASSERT_TRUE(r) << "the server did not answer";
            EXPECT_EQ(r->status, 400);
            EXPECT_NE(r->body.find("Die Datei ist leer."), std::string::npos);
        }
    }
    EXPECT_TRUE(activitiesOf(depot).empty());
}

// A file of many symbols without currencies asks the quote service about 200 of them; the rest
// take the base currency, and the confirm stores what the preview showed without asking again.
TEST_F(Transfer, CurrencyLookupsOfOneFileAreBounded) {
    // Any path without a script of its own now answers USD, which saves 205 separate scripts. SYM0
    // to SYM204 are all different, so no lookup is saved by a repeated symbol.
    quotes.answerUnscripted({200, testsupport::chartAnswer("USD", {1})});
    std::string file = "date,type,stock,amount,price\n";
    for (int i = 0; i < 205; ++i) file += "2025-07-01,BUY,SYM" + std::to_string(i) + ",1,2\n";
    quotes.clearRequests();
    std::string page = preview(depot, file);
    // 205 symbols less the 200 that are asked leave the 5 that the page names.
    EXPECT_EQ(quotes.requests().size(), 200u);
    EXPECT_NE(page.find("Für 5 weitere Wertpapiere wurde die Währung nicht erfragt (höchstens 200 "
                        "je Datei); verwendet wird die Basiswährung EUR."),
              std::string::npos);

    quotes.clearRequests();
    expectRedirectTo(confirm(page), depot);
    EXPECT_TRUE(quotes.requests().empty());
    std::map<std::string, int> byCurrency;
    for (const auto& a : activitiesOf(depot)) ++byCurrency[a.Currency];
    // The 5 symbols that were not asked are stored in EUR and the 200 others in USD, just as the
    // preview had settled them.
    EXPECT_EQ(byCurrency, (std::map<std::string, int>{{"EUR", 5}, {"USD", 200}}));
}

// A user stores at most 50,000 rows a day, by file and by form together: deleted rows count,
// yesterday's do not, and another user has a day of his own.
TEST_F(Transfer, RowsOfADayAreLimitedPerUser) {
    const auto now = platform::systemClock().now();
    // 86,400 seconds in nanoseconds are exactly one day, so this time always falls on the previous
    // day in UTC, whatever the hour of the test run.
    const platform::Time yesterday{now.unixNanos - 86'400'000'000'000, 0};
    // Writes rows straight into the table, past the import and its limits. The recursive query
    // counts i from 1 to `rows` and uses it as the amount, which keeps the rows distinct. A null
    // for `gone` leaves a row undeleted, a time marks it as deleted.
    auto fill = [&](int rows, const platform::Time& created, const db::Value& gone) {
        ASSERT_TRUE(server->db().exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO activities (portfolio_id, stock, type, amount, price, currency, date, "
            "created_at, updated_at, deleted_at) SELECT ?, 'SAP', 'BUY', i, 1, 'EUR', ?, ?, ?, ? "
            "FROM n",
            {rows, depot, testsupport::day(2025, 7, 1), created, created, gone}));
    };
    // Today's count is 49,980 + 10 deleted = 49,990, which leaves 10 of the 50,000. The 5,000 rows
    // of yesterday would go far beyond the limit if they were counted.
    fill(49'980, now, nullptr);
    fill(10, now, now);  // deleted again
    fill(5'000, yesterday, nullptr);

    // The rows are dated one day after the filled ones, so none of them is a duplicate. They name
    // their currency, so the quote service plays no part here.
    auto file = [](int rows) {
        std::string out = "date,type,stock,amount,price,currency\n";
        for (int i = 0; i < rows; ++i)
            out += "2025-07-02,BUY,SAP," + std::to_string(i + 1) + ",2,EUR\n";
        return out;
    };
    // 11 rows do not fit into the remaining 10. The file is refused as a whole at the confirm, not
    // cut to what would fit, while its preview still answers 200.
    auto refused = confirm(preview(depot, file(11)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_NE(refused->body.find(
                  "Tageslimit erreicht: Pro Tag lassen sich höchstens 50.000 Transaktionen "
                  "speichern, heute sind es bereits 49.990. Es können heute noch 10 gespeichert "
                  "werden, diese Eingabe enthält 11. Bitte speichern Sie den Rest morgen (ab 0 Uhr "
                  "UTC)."),
              std::string::npos)
        << refused->body.substr(0, 3000);
    // 49,980 + 5,000 rows are visible, the same as before the refused import. The deleted ones are
    // not in this list although they count towards the day.
    EXPECT_EQ(activitiesOf(depot).size(), 54'980u);

    // Exactly 10 rows still fit, which brings the day to 50,000, so the limit itself may be
    // reached.
    importFile(depot, file(10));
    EXPECT_EQ(activitiesOf(depot).size(), 54'990u);
    // The transaction form draws on the same count as the import, so a single row is now one too
    // many.
    auto form = anna->post("/portfolio/transaction", {{"portfolio_id", std::to_string(depot)},
                                                      {"type", "BUY"},
                                                      {"stock", "AAPL"},
                                                      {"amount", "1"},
                                                      {"price", "2"},
                                                      {"date", "2025-07-01"}});
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 429);
    EXPECT_NE(form->body.find("heute sind es bereits 50.000. Es können heute noch 0 gespeichert "
                              "werden, diese Eingabe enthält 1."),
              std::string::npos)
        << form->body;

    // bert signs in with a session of his own and imports a row while anna's day is full. The
    // helpers of the fixture post as anna, hence the separate requests.
    testsupport::BrowserSession bert("127.0.0.1", server->port());
    ASSERT_TRUE(bert.signIn("bert"));
    std::uint64_t own = createPortfolio(bert, "Eigenes", "EUR");
    auto other = bert.postMultipart("/portfolio/import", testsupport::importUpload(own, file(1)));
    ASSERT_TRUE(other);
    auto parts = confirmOf(other->body);
    ASSERT_TRUE(parts);
    expectRedirectTo(bert.postMultipart("/portfolio/import", *parts), own);
}

// One good row is followed by one with an unknown type and one without an amount. The faulty rows
// block the confirm until the tick is set, and are left out afterwards.
TEST_F(Transfer, BadRowsNeedTheTickAndOnlyTheValidOnesAreStored) {
    const std::string file =
        "date,type,stock,amount,price\n"
        "2025-07-01,BUY,SAP,1,100\n"
        "2025-07-02,Tausch,SAP,1,100\n"
        "2025-07-03,SELL,SAP,,100\n";
    std::string page = preview(depot, file);
    EXPECT_NE(page.find("3 Zeilen: 1 neu, 0 bereits vorhanden, 2 fehlerhaft"), std::string::npos);
    // The error takes the place of the row's cells: one cell spans the remaining seven columns,
    // behind the line number 3 that counts the header.
    EXPECT_NE(page.find(R"(<td class="text-muted">3</td><td colspan="7" class="text-danger">)"
                        R"(Ungültiger Typ (Spalte „type“: „Tausch“); erlaubt sind Kauf, Verkauf )"
                        R"(und Dividende</td>)"),
              std::string::npos);
    EXPECT_NE(page.find("Alle Pflichtfelder müssen ausgefüllt werden (Spalte „amount“ ist leer)"),
              std::string::npos);
    // The browser asks for the tick before it sends the form.
    EXPECT_NE(page.find(R"(name="skip_errors" value="1" required>)"), std::string::npos);

    // The test's client does not enforce the "required" of the form, so this request shows that
    // the server refuses by itself.
    auto refused = confirm(page);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_NE(refused->body.find("Die Datei enthält fehlerhafte Zeilen."), std::string::npos);
    EXPECT_TRUE(activitiesOf(depot).empty());

    // Nothing was stored by the refused attempt, so the same page can be confirmed again, this
    // time with the tick.
    expectRedirectTo(confirm(page, true), depot);
    auto stored = activitiesOf(depot);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Date, testsupport::day(2025, 7, 1));
}

TEST_F(Transfer, DuplicatesAreSkippedUnlessAskedFor) {
    // This row matches the first one of the file except for its note. It still counts as present,
    // so the note plays no part in the comparison.
    addActivity(depot, "SAP", "BUY", 1, 100, "EUR", testsupport::day(2025, 7, 1), "alt");
    // The second row differs from the first in the price, 100.5 against 100, and that is enough to
    // make it new.
    const std::string file =
        "date,type,stock,amount,price,currency,note\n"
        "2025-07-01,BUY,SAP,1,100,EUR,eine andere Notiz\n"
        "2025-07-01,BUY,SAP,1,100.5,EUR,neu\n";
    std::string page = preview(depot, file);
    EXPECT_NE(page.find("2 Zeilen: 1 neu, 1 bereits vorhanden, 0 fehlerhaft"), std::string::npos);
    EXPECT_NE(page.find("bereits vorhanden</span>"), std::string::npos);
    EXPECT_NE(page.find("Duplikate trotzdem importieren"), std::string::npos);

    // The confirm without the tick leaves out the known row and stores the other, so one row
    // before and one new one make two.
    expectRedirectTo(confirm(page), depot);
    auto stored = activitiesOf(depot);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].Note, "neu");

    // Now both rows are stored ones; only the tick brings them in again.
    page = preview(depot, file);
    EXPECT_NE(page.find("2 Zeilen: 0 neu, 2 bereits vorhanden, 0 fehlerhaft"), std::string::npos);
    // With both rows known and no tick there is nothing to store. That is answered as an error and
    // not as an import of zero rows.
    auto nothingNew = confirm(page);
    ASSERT_TRUE(nothingNew);
    EXPECT_EQ(nothingNew->status, 400);
    EXPECT_NE(nothingNew->body.find("Es gibt keine neuen Zeilen"), std::string::npos);
    EXPECT_EQ(activitiesOf(depot).size(), 2u);
    expectRedirectTo(confirm(page, false, true), depot);
    // The tick brings in both rows of the file beside the two stored ones, 2 + 2 = 4.
    EXPECT_EQ(activitiesOf(depot).size(), 4u);
}

TEST_F(Transfer, OnlyTheOwnerExportsAndImports) {
    testsupport::BrowserSession bert("127.0.0.1", server->port());
    ASSERT_TRUE(bert.signIn("bert"));
    std::uint64_t bertsDepot = createPortfolio(bert, "Bert", "EUR");
    const std::string file = "date,type,stock,amount,price,currency\n2025-07-01,BUY,SAP,1,2,EUR\n";
    // The upload asks for the confirm at once, without a preview. A missing permission check would
    // therefore store a row and be seen, and not just show a page.
    auto upload = [&](testsupport::BrowserSession& who, const std::string& id) {
        httplib::MultipartFormDataItems parts = {{"portfolio_id", id, "", ""},
                                                 {"file", file, "a.csv", "text/csv"},
                                                 {"confirm", "1", "", ""}};
        return who.postMultipart("/portfolio/import", parts);
    };
    const std::string mine = std::to_string(depot), bertsId = std::to_string(bertsDepot);
    // Another user's portfolio and one that does not exist get the same status and text, so the
    // answer does not tell which ids are in use. The export answers 403 for both, the import 400.
    const testsupport::RefusalCase cases[] = {
        {"export: guest", [&] { return guest->get(exportPath(depot)); }, 401,
         "Benutzer nicht gefunden"},
        {"export: another user's", [&] { return anna->get(exportPath(bertsDepot)); }, 403,
         "Portfolio nicht gefunden oder keine Berechtigung"},
        {"export: missing", [&] { return anna->get(exportPath(999)); }, 403,
         "Portfolio nicht gefunden oder keine Berechtigung"},
        {"export: bad id", [&] { return anna->get("/portfolio/export?id=x"); }, 400,
         "Ungültige Portfolio-ID"},
        {"export: no id", [&] { return anna->get("/portfolio/export"); }, 400,
         "Ungültige Portfolio-ID"},
        {"export: POST", [&] { return anna->post(exportPath(depot), {}); }, 405, "Nur GET erlaubt"},
        {"import: GET", [&] { return anna->get("/portfolio/import"); }, 405, "Nur POST erlaubt"},
        {"import: guest", [&] { return upload(*guest, mine); }, 401, "Nicht angemeldet"},
        {"import: another user's", [&] { return upload(*anna, bertsId); }, 400,
         "Portfolio nicht gefunden oder keine Berechtigung"},
        {"import: missing", [&] { return upload(*anna, "999"); }, 400,
         "Portfolio nicht gefunden oder keine Berechtigung"},
        {"import: bad id", [&] { return upload(*anna, "-1"); }, 400, "Ungültige Portfolio-ID"},
    };
    testsupport::expectRefusals(cases);
    // This must come before the permitted import below, which does store a row.
    EXPECT_TRUE(storedActivityRows().empty());

    // The owners themselves may.
    expectRedirectTo(upload(bert, bertsId), bertsDepot);
    auto own = bert.get(exportPath(bertsDepot));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
    // bert's import went into his own portfolio only, and anna's is still empty.
    EXPECT_EQ(activitiesOf(depot).size(), 0u);
}

}  // namespace
