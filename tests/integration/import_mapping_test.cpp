// Brokers' files through the real server: every fixture layout previews and stores without a
// choice, a file of unknown names goes through the mapping step, and the confirmed mapping is
// offered first for the next file with the same header line, for that user only.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "import_form.h"
#include "portfolio_world.h"

using testsupport::confirmOf;
using testsupport::importUpload;
using testsupport::mappingStepOf;

namespace {

// Read in binary mode so that line ends and encoding bytes reach the import as they stand in the
// file. A file that cannot be opened gives an empty string, not an error.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(QUILLMERE_SOURCE_DIR) + "/tests/fixtures/import/" + name,
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Both helpers post to the import route, check the status and hand back the page, from which the
// tests take the form parts for the next step. They use EXPECT because googletest's ASSERT macros
// cannot be used in a function that returns a value, and they return an empty page when no answer
// came.
class ImportMapping : public testsupport::PortfolioWorld {
  protected:
    // First step of an import: sends the file itself. The returned page is either the preview or
    // the mapping step, told apart with confirmOf and mappingStepOf.
    std::string upload(testsupport::BrowserSession& who, std::uint64_t id, const std::string& file,
                       int status = 200) {
        auto r = who.postMultipart("/portfolio/import", importUpload(id, file));
        EXPECT_TRUE(r);
        if (!r) return {};
        // A failure shows the start of the page, which usually is enough to see what was answered
        // without flooding the log.
        EXPECT_EQ(r->status, status) << r->body.substr(0, 3000);
        return r->body;
    }

    // Later steps of an import: sends parts that were read from an earlier page or put together by
    // the test, to the same route as the upload.
    std::string post(testsupport::BrowserSession& who, const httplib::MultipartFormDataItems& parts,
                     int status) {
        auto r = who.postMultipart("/portfolio/import", parts);
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->status, status) << r->body.substr(0, 3000);
        return r->body;
    }
};

TEST_F(ImportMapping, EveryFixtureLayoutStoresWithoutAChoice) {
    // The number beside a file is its count of transactions, expected first in the preview as new
    // rows and then again in the stored portfolio.
    const std::pair<const char*, std::size_t> layouts[] = {
        {"de_broker.csv", 4},  {"uk_broker.csv", 3},  {"us_broker_history.csv", 4},
        {"ch_broker.csv", 3},  {"de_tracker.csv", 2}, {"tracker_template.csv", 3},
        {"us_tracker.csv", 3},
    };
    for (const auto& [name, rows] : layouts) {
        SCOPED_TRACE(name);
        // A fresh portfolio for each file keeps the rows of one layout from counting as already
        // present, or being added to the total, for the next.
        const std::uint64_t id = createPortfolio(*anna, name, "EUR");
        std::string page = upload(*anna, id, fixture(name));
        EXPECT_FALSE(mappingStepOf(page)) << "asked for a mapping";
        EXPECT_NE(page.find(std::to_string(rows) + " neu, 0 bereits vorhanden, 0 fehlerhaft"),
                  std::string::npos);
        // Storing takes a second request: the parts of the confirmation form are read from the
        // preview and posted back, as a browser would do it.
        auto parts = confirmOf(page);
        ASSERT_TRUE(parts);
        auto r = anna->postMultipart("/portfolio/import", *parts);
        expectRedirectTo(r, id);
        EXPECT_EQ(activitiesOf(id).size(), rows);
    }
}

TEST_F(ImportMapping, UnknownNamesGoThroughTheMappingStepWhichIsRememberedPerUser) {
    const std::string file = fixture("foreign_words.csv");
    const std::uint64_t first = createPortfolio(*anna, "Erstes", "EUR");
    std::string page = upload(*anna, first, file);
    // The column names of this file are not recognised, so the upload ends in the mapping step,
    // which names the required fields still without a column and shows a sample value beside each
    // name.
    auto step = mappingStepOf(page);
    ASSERT_TRUE(step) << page.substr(0, 3000);
    EXPECT_NE(page.find("es fehlen: Datum, Wertpapier, Anzahl, Preis"), std::string::npos);
    EXPECT_NE(page.find("Fecha (z. B. 02/01/2024)"), std::string::npos);
    // The type column is guessed by its words, which are asked for at once.
    EXPECT_NE(page.find(R"(<input type="hidden" name="word_1" value="Venta">)"), std::string::npos);
    // Showing the mapping step has stored nothing yet.
    EXPECT_TRUE(activitiesOf(first).empty());

    // A mapping that leaves a required field open shows the step again.
    std::map<std::string, std::string> choices = {{"map_date", "0"},
                                                  {"map_stock", "2"},
                                                  {"map_amount", "3"},
                                                  {"type_0", "BUY"},
                                                  {"type_1", "SELL"}};
    // The map_ values are column numbers counted from 0, so "2" for the stock means the third
    // column. word_N and type_N belong together: word_1 is "Venta", so type_1 makes its rows SELL.
    // The price is left out here, and the answer names just that field as missing.
    std::string again = post(*anna, *mappingStepOf(page, choices), 200);
    ASSERT_TRUE(mappingStepOf(again));
    EXPECT_NE(again.find("es fehlen: Preis"), std::string::npos);

    // With the price column chosen, the same form from the first page now leads to the preview.
    choices["map_price"] = "4";
    std::string preview = post(*anna, *mappingStepOf(page, choices), 200);
    ASSERT_FALSE(mappingStepOf(preview)) << preview.substr(0, 3000);
    EXPECT_NE(preview.find("2 Zeilen: 2 neu, 0 bereits vorhanden, 0 fehlerhaft"),
              std::string::npos);
    // From here on the import runs as for a known layout: the confirmation form is taken from the
    // preview and posted.
    auto confirm = confirmOf(preview);
    ASSERT_TRUE(confirm);
    expectRedirectTo(anna->postMultipart("/portfolio/import", *confirm), first);
    auto stored = activitiesOf(first);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].Type, "BUY");
    EXPECT_EQ(stored[0].Stock, "SAN.MC");
    EXPECT_EQ(stored[0].Amount, 100);
    // Doubles are compared exactly, so the import has to yield the very number that the literal
    // 3.85 stands for.
    EXPECT_EQ(stored[0].Price, 3.85);
    EXPECT_EQ(stored[1].Type, "SELL");
    EXPECT_EQ(stored[1].Date, testsupport::day(2024, 2, 15));

    // The same header line again: straight to the preview, with the way back to the mapping.
    const std::uint64_t second = createPortfolio(*anna, "Zweites", "EUR");
    // The file goes into another portfolio of the same user, so the remembered mapping depends on
    // the header line and not on the portfolio.
    std::string next = upload(*anna, second, file);
    EXPECT_FALSE(mappingStepOf(next));
    EXPECT_NE(next.find("die Sie für diese Kopfzeile gespeichert haben"), std::string::npos);
    EXPECT_NE(next.find("Zuordnung ändern"), std::string::npos);
    // The confirmation form works the same with a remembered mapping; its rows must end up in the
    // second portfolio.
    confirm = confirmOf(next);
    ASSERT_TRUE(confirm);
    expectRedirectTo(anna->postMultipart("/portfolio/import", *confirm), second);
    EXPECT_EQ(activitiesOf(second).size(), 2u);

    // Another user's mapping is none of bob's business.
    testsupport::BrowserSession bob("127.0.0.1", server->port());
    ASSERT_TRUE(bob.signIn("bob"));
    const std::uint64_t bobs = createPortfolio(bob, "Bobs", "EUR");
    // The very file that went straight to the preview for anna still asks bob for a mapping.
    EXPECT_TRUE(mappingStepOf(upload(bob, bobs, file)));
}

TEST_F(ImportMapping, AConfirmOfAFileThatNeedsAMappingStoresNothing) {
    const std::uint64_t id = createPortfolio(*anna, "Depot", "EUR");
    // The upload carries the confirmation flags at once, as if a preview had already been
    // accepted. Without a complete mapping the rows cannot be read, so the answer is 400 with the
    // mapping step, and neither of the two permissive flags changes that.
    auto parts = importUpload(id, fixture("foreign_words.csv"));
    for (const char* name : {"confirm", "skip_errors", "import_duplicates"})
        parts.push_back({name, "1", "", ""});
    std::string page = post(*anna, parts, 400);
    EXPECT_TRUE(mappingStepOf(page));
    EXPECT_TRUE(activitiesOf(id).empty());
}

TEST_F(ImportMapping, IsinsAreSearchedOnceEachAndTheirSymbolsCanBeCorrected) {
    // The fake knows one ISIN. For others it answers 200 with an empty list, which means "nothing
    // found" and not a failed search.
    quotes.answerWith("/v1/finance/search", [](const testsupport::RecordedRequest& r) {
        if (r.query.find("US0378331005") != std::string::npos)
            return testsupport::FakeAnswer{
                200,
                R"({"quotes":[{"symbol":"AAPL","longname":"Apple Inc.","shortname":"Apple"}]})"};
        return testsupport::FakeAnswer{200, R"({"quotes":[]})"};
    });
    // Two rows of the same ISIN, one of an ISIN the service does not know.
    std::string file = fixture("de_bank_isin.csv");
    // Adds a second Apple row in the format of the fixture, so the file now has three rows but two
    // different ISINs.
    file += "04.01.2024;Kauf;Apple Inc.;US0378331005;1;171,00;EUR\r\n";
    const std::uint64_t id = createPortfolio(*anna, "Bank", "EUR");
    std::string page = upload(*anna, id, file);
    // Three rows lead to two searches, one for each ISIN and not one for each row.
    EXPECT_EQ(quotes.requestsTo("/v1/finance/search").size(), 2u);
    EXPECT_NE(page.find("Wertpapiere nach ISIN/WKN"), std::string::npos);
    EXPECT_NE(page.find("Apple Inc."), std::string::npos);
    EXPECT_NE(page.find(R"(name="isin_symbol_0" value="AAPL")"), std::string::npos);
    EXPECT_NE(page.find("nicht gefunden"), std::string::npos);
    // The two Apple rows count as new. The row whose ISIN has no symbol is left out of the "2
    // Zeilen" and reported as skipped.
    EXPECT_NE(page.find("2 Zeilen: 2 neu, 0 bereits vorhanden, 0 fehlerhaft, 1 übersprungen"),
              std::string::npos);

    // The user fills in the missing symbol: its rows are stored too, nothing is searched again.
    quotes.clearRequests();
    auto parts = confirmOf(page);
    ASSERT_TRUE(parts);
    // An ISIN and its symbol are paired by the number at the end of the field names, so
    // isin_symbol_1 gives DE0007164600 the symbol SAP.DE.
    parts->push_back({"isin_0", "US0378331005", "", ""});
    parts->push_back({"isin_symbol_0", "AAPL", "", ""});
    parts->push_back({"isin_1", "DE0007164600", "", ""});
    parts->push_back({"isin_symbol_1", "SAP.DE", "", ""});
    expectRedirectTo(anna->postMultipart("/portfolio/import", *parts), id);
    EXPECT_TRUE(quotes.requestsTo("/v1/finance/search").empty());
    auto stored = activitiesOf(id);
    // All three rows are stored now, the formerly skipped one under the symbol that was typed in.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].Stock, "AAPL");
    EXPECT_EQ(stored[1].Stock, "SAP.DE");
    EXPECT_EQ(stored[2].Stock, "AAPL");
}

TEST_F(ImportMapping, GermanSpreadsheetExportReadsBackToTheSameRows) {
    quotes.answer("/v8/finance/chart/SAP", {200, testsupport::chartAnswer("EUR", {140})});
    const std::uint64_t depot = createPortfolio(*anna, "Depot", "EUR");
    // The note contains a semicolon, which is also the separator of the German file, so the export
    // has to quote it and the import has to undo that.
    addActivity(depot, "SAP", "BUY", 1234.5, 140.25, "EUR", testsupport::day(2024, 1, 2),
                "Sparplan; erster");
    addActivity(depot, "SAP", "DIVIDEND", 3.5, 0.24, "EUR", testsupport::day(2024, 5, 10));
    // A price of 1e-7 would become 0 if it were written with six decimals, so this row tests that
    // small numbers survive the trip.
    addActivity(depot, "SAP", "SELL", 0.5, 1e-7, "EUR", testsupport::day(2024, 7, 1));
    auto german = anna->get("/portfolio/export?id=" + std::to_string(depot) + "&format=excel-de");
    ASSERT_TRUE(german);
    ASSERT_EQ(german->status, 200);
    EXPECT_NE(german->get_header_value("Content-Disposition").find("-Excel.csv\""),
              std::string::npos);
    // The file begins with the UTF-8 byte order mark, by which Excel recognises the encoding.
    // Numbers have a decimal comma and no thousands separator: 1234.5 is written as 1234,5. Only
    // the start is compared; the row with the tiny price is covered by the comparison of both
    // portfolios below.
    EXPECT_TRUE(german->body.starts_with(
        "\xEF\xBB\xBF"
        "Datum;Typ;Wertpapier;Anzahl;Preis;Währung;Gebühr;Steuern;Notiz\r\n"
        "02.01.2024;Kauf;SAP;1234,5;140,25;EUR;0;0;\"Sparplan; erster\"\r\n"
        "10.05.2024;Dividende;SAP;3,5;0,24;EUR;0;0;\r\n"))
        << german->body;

    const std::uint64_t copy = createPortfolio(*anna, "Kopie", "EUR");
    std::string page = upload(*anna, copy, german->body);
    auto parts = confirmOf(page);
    ASSERT_TRUE(parts) << page.substr(0, 3000);
    expectRedirectTo(anna->postMultipart("/portfolio/import", *parts), copy);
    // Both portfolios are exported in the default format and compared as whole texts, so a value,
    // date or note that changed on the way through the German file would show up here.
    auto original = anna->get("/portfolio/export?id=" + std::to_string(depot));
    auto copied = anna->get("/portfolio/export?id=" + std::to_string(copy));
    ASSERT_TRUE(original && copied);
    EXPECT_EQ(copied->body, original->body);
}

}  // namespace
