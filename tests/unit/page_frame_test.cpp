// The page frame and the two general pages, rendered to text and checked for the parts and the
// order a visitor depends on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/config/config.h"
#include "internal/web/assets.h"
#include "internal/web/templates/components/layout.h"
#include "internal/web/templates/pages.h"
#include "internal/web/templates/portfolio.h"
#include "internal/web/templates/start.h"

namespace {

model::Portfolio portfolio(std::uint64_t id, std::string name) {
    model::Portfolio p;
    p.ID = id;
    p.Name = std::move(name);
    p.BaseCurrency = "EUR";
    return p;
}

// A failed render is reported as a test failure and yields an empty string, so the caller's own
// checks still run and fail on missing text. EXPECT is needed here because ASSERT can only be used
// in functions that return void.
std::string render(const html::Component& page) {
    auto out = html::renderToString(page);
    EXPECT_TRUE(out) << (out ? "" : out.error().message);
    return out ? *out : std::string();
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The needle must not be empty,
// since the search moves on by its length.
std::size_t count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto pos = haystack.find(needle); pos != std::string::npos;
         pos = haystack.find(needle, pos + needle.size()))
        ++n;
    return n;
}

// Positions of the needles, which must all be present and appear in the given order.
void expectInOrder(const std::string& html, const std::vector<std::string>& needles) {
    std::size_t from = 0;
    for (const std::string& needle : needles) {
        std::size_t at = html.find(needle, from);
        // ASSERT leaves only this helper, so the calling test goes on with its remaining checks
        // after a failure here.
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << needle;
        // Searching on from behind the match means that a needle listed twice must also occur
        // twice in the page, as "€0,00" does in the overview test.
        from = at + needle.size();
    }
}

// The part of the page between the portfolio toggle and the end of its menu.
std::string portfolioMenu(const std::string& html) {
    std::size_t start = html.find("id=\"portfolioDropdown\"");
    std::size_t end = html.find("Neues Portfolio erstellen</a>", start);
    EXPECT_NE(start, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    // The cut stops before the text of the create link, so that link's attributes are still inside
    // while its label is not.
    return html.substr(start, end - start);
}

// Asset addresses in the rendered page come from the published configuration, so a fixed local
// base makes them predictable. The configuration outlives a single test, which is why it is set
// before and reset after each one.
class PageFrame : public ::testing::Test {
  protected:
    void SetUp() override { config::publish({.assetBaseUrl = "http://127.0.0.1:9999/assets/"}); }
    // This runs even when an ASSERT ended the test early, so the test address does not leak into
    // later tests.
    void TearDown() override { config::publish({}); }
};

TEST_F(PageFrame, DocumentOrderAndAssets) {
    std::string html = render(templates::Result(false, "", {}));
    // Searching backwards from position 0 can only match at the very start, so even a blank before
    // the doctype fails the test.
    ASSERT_EQ(html.rfind("<!DOCTYPE html><html lang=\"de\">", 0), 0u);
    // The style block has to follow the stylesheet link, because at equal specificity the later
    // CSS rule wins. For the chart script only the start of the integrity value is compared, so
    // the rest of the hash is left open. "Willkommen, !" is the greeting with the empty name of a
    // guest.
    expectInOrder(html, {
                            "<head>",
                            "<meta charset=\"UTF-8\">",
                            "content=\"width=device-width, initial-scale=1\"",
                            "<title>Dashboard</title>",
                            "href=\"http://127.0.0.1:9999/assets/npm/@tabler/core@1.3.2/dist/"
                            "css/tabler.min.css\"",
                            "<style>",
                            ".page-wrapper { margin-left: 220px; width: auto; }",
                            ".dropdown-item-search:hover { background-color: #f1f3f4; }",
                            "</head><body>",
                            "src=\"http://127.0.0.1:9999/assets/npm/apexcharts@8.10.1/dist/"
                            "apexcharts.min.js\" integrity=\"sha384-",
                            "id=\"stock-search-form\"",
                            "<div class=\"page\">",
                            "<aside class=\"navbar navbar-vertical navbar-expand-lg\" "
                            "data-bs-theme=\"dark\">",
                            "id=\"createPortfolioModal\"",
                            "id=\"loginModal\"",
                            "id=\"registerModal\"",
                            "<div class=\"page-wrapper\">",
                            "Willkommen, !",
                            "getElementById('stock-search-input')",
                            "src=\"http://127.0.0.1:9999/assets/npm/@tabler/core@1.3.2/dist/js/"
                            "tabler.min.js\"",
                            "</body></html>",
                        });
}

TEST_F(PageFrame, GuestSeesEmptyMenuLoginButtonsAndAllDialogs) {
    std::string html = render(templates::Result(false, "", {}));
    expectInOrder(portfolioMenu(html), {
                                           "Keine Portfolios vorhanden",
                                           "dropdown-divider",
                                           "href=\"/portfolio/new\" data-bs-toggle=\"modal\" "
                                           "data-bs-target=\"#createPortfolioModal\"",
                                       });
    // This counts over the whole page, not just the menu, so a divider added anywhere else in the
    // frame fails here too.
    EXPECT_EQ(count(html, "dropdown-divider"), 1u);
    EXPECT_EQ(html.find("/user/logout"), std::string::npos);
    expectInOrder(html, {"id=\"login_buttons\"", "data-bs-target=\"#loginModal\">Login</button>",
                         "data-bs-target=\"#registerModal\">Registrieren</button>"});
    for (const char* dialog : {"createPortfolioModal", "loginModal", "registerModal"}) {
        std::string id = dialog;
        // The dialog names its heading by id: "loginModal" must point to "loginModalLabel". The
        // next check makes sure that an element with this id exists, since a dangling reference
        // would leave the dialog without a name for screen readers.
        EXPECT_NE(html.find("<div class=\"modal modal-blur fade\" id=\"" + id +
                            "\" tabindex=\"-1\" aria-labelledby=\"" + id + "Label\""),
                  std::string::npos)
            << dialog;
        EXPECT_NE(html.find("id=\"" + id + "Label\""), std::string::npos) << dialog;
    }
    // One close button for each of the three dialogs.
    EXPECT_EQ(count(html, "aria-label=\"Schließen\""), 3u);
    // The forms are checked as one sequence, so each submit label closes off its fields before the
    // next form's action is searched for. The empty first currency option works together with
    // "required": the browser will not submit the form until a real currency is chosen.
    expectInOrder(html, {"action=\"/portfolio/create\" method=\"POST\"",
                         "name=\"name\"",
                         "name=\"base_currency\" required",
                         "<option value=\"\" selected>Wählen Sie eine Währung</option>",
                         "<option value=\"EUR\">EUR - Euro</option>",
                         "<option value=\"USD\">USD - US Dollar</option>",
                         "<option value=\"GBP\">GBP - Britisches Pfund</option>",
                         "<option value=\"CHF\">CHF - Schweizer Franken</option>",
                         "<option value=\"JPY\">JPY - Japanischer Yen</option>",
                         "name=\"description\" rows=\"3\"",
                         "Portfolio erstellen</button>",
                         "action=\"/user/login\" method=\"POST\"",
                         "id=\"login-username\"",
                         "id=\"login-password\" name=\"password\"",
                         "Anmelden</button>",
                         "action=\"/user/register\" method=\"POST\"",
                         "id=\"register-username\"",
                         "type=\"email\" class=\"form-control\" id=\"register-email\" "
                         "name=\"email\" required",
                         "id=\"register-password\" name=\"password\"",
                         "Registrieren</button>"});
}

TEST_F(PageFrame, SignedInUserSeesPortfoliosInOrderAndOnlyTheLogoutForm) {
    // The ids 12 and 3 are passed in descending order, so a menu that sorted by id instead of
    // keeping the given order would fail.
    std::string html =
        render(templates::Result(true, "alice", {portfolio(12, "Depot"), portfolio(3, "Rente")}));
    std::string menu = portfolioMenu(html);
    expectInOrder(menu, {"<a class=\"dropdown-item\" href=\"/portfolio/12\">Depot</a>",
                         "<a class=\"dropdown-item\" href=\"/portfolio/3\">Rente</a>",
                         "<div class=\"dropdown-divider\"></div>", "href=\"/portfolio/new\""});
    EXPECT_EQ(count(menu, "dropdown-divider"), 1u);
    EXPECT_EQ(menu.find("Keine Portfolios vorhanden"), std::string::npos);

    std::size_t block = html.find("id=\"login_buttons\"");
    ASSERT_NE(block, std::string::npos);
    // Only the stretch from the account block to the end of the sidebar is examined, so login or
    // registration text elsewhere on the page cannot affect the checks below.
    std::string account = html.substr(block, html.find("</aside>", block) - block);
    EXPECT_NE(account.find("<form action=\"/user/logout\" method=\"POST\">"
                           "<button type=\"submit\" class=\"btn btn-danger w-100\">Logout</button>"
                           "</form>"),
              std::string::npos);
    // The angle brackets tie the match to the complete text of an element, so ids and attributes
    // containing similar words do not count.
    EXPECT_EQ(account.find(">Login<"), std::string::npos);
    EXPECT_EQ(account.find(">Registrieren<"), std::string::npos);
}

TEST_F(PageFrame, MarkupInNamesAndTitlesIsEscaped) {
    // Holds all five characters that matter in HTML text and attributes: both angle brackets, both
    // kinds of quotes and the ampersand.
    const std::string evil = "<img src=x onerror=\"alert('x')\">&";
    // Quotes are expected in their numeric form, so an escaper writing &quot; would fail although
    // a browser shows the same.
    const std::string escaped = "&lt;img src=x onerror=&#34;alert(&#39;x&#39;)&#34;&gt;&amp;";
    std::string dashboard = render(templates::Result(true, evil, {portfolio(1, evil)}));
    // The raw string may not occur anywhere in the page, scripts included; the checks after it
    // show that the name was escaped and not simply dropped.
    EXPECT_EQ(dashboard.find(evil), std::string::npos);
    EXPECT_NE(portfolioMenu(dashboard).find(">" + escaped + "</a>"), std::string::npos);
    EXPECT_NE(dashboard.find("Willkommen, " + escaped + "!"), std::string::npos);

    // Content that writes nothing and just passes on the writer's status, so the title is checked
    // on the frame alone.
    html::Component empty = [](html::Writer& w) { return w.status(); };
    std::string page = render(components::PageLayout(false, "", evil, empty, {}));
    EXPECT_NE(page.find("<title>" + escaped + "</title>"), std::string::npos);
}

// The body up to the search script: everything the frame and the content write as markup.
std::string markupOnly(const std::string& html) {
    std::size_t body = html.find("<body>");
    // The second argument of substr is a length, hence the subtraction. The head and everything
    // from the search script onwards fall away, so a name occurring there is not counted.
    return html.substr(body, html.find("<script>\n(function") - body);
}

TEST_F(PageFrame, TheSidebarLeadsToEveryEntryAndTheFrameNeverShowsTheUserName) {
    // A word that no fixed page text contains, so that each hit counted below comes from the user
    // name.
    const std::string name = "zebra-user-name";
    std::string overview =
        markupOnly(render(templates::Portfolio(true, name, {portfolio(5, "P")})));
    std::string dashboard = markupOnly(render(templates::Result(true, name, {portfolio(5, "P")})));
    // The page's own entry is marked in the browser, from the address; the markup marks none.
    for (const std::string& html : {overview, dashboard}) {
        EXPECT_NE(html.find(R"(<li class="nav-item" data-nav="dashboard"><a class="nav-link" )"
                            R"(href="/">)"),
                  std::string::npos);
        EXPECT_NE(html.find(R"(data-nav="securities"><a class="nav-link" href="/securities">)"),
                  std::string::npos);
        // An entry marked as active on the server would carry this pair of classes.
        EXPECT_EQ(count(html, "nav-item active"), 0u);
    }
    EXPECT_EQ(count(overview, name), 0u);
    EXPECT_EQ(count(dashboard, name), 1u);  // the greeting of the start page
    // Together with the count of one, this shows that the greeting is the only place where the
    // name appears.
    EXPECT_NE(dashboard.find("Willkommen, " + name + "!"), std::string::npos);
}

TEST_F(PageFrame, GuestDashboardContentIsTheGreetingCardAlone) {
    // Byte for byte what the start page has always shown a guest: no cards, no script.
    EXPECT_EQ(render(templates::DashboardContent("")),
              R"(<div class="container-xl mt-4"><div class="card"><div class="card-header">)"
              R"(<div><h3 class="card-title">Willkommen, !</h3><p class="card-subtitle">)"
              R"(Hier ist dein Dashboard.</p></div></div><div class="card-body">)"
              R"(<div id="chart"></div><p class="text-muted">Hier können Sie Ihre )"
              R"(Portfolio-Übersicht einsehen.</p></div></div></div>)");
    // With a portfolio passed in, its id has to reach both the data attribute and the link, and
    // its name has to be escaped: "<Depot>" becomes "&lt;Depot&gt;".
    std::string signedIn = render(templates::DashboardContent(
        "anna",
        {{.id = 7, .name = "<Depot>", .currency = "EUR", .description = "", .transactions = 3}}));
    EXPECT_NE(signedIn.find(R"(data-summary-id="7")"), std::string::npos);
    EXPECT_NE(signedIn.find(R"(href="/portfolio/7">&lt;Depot&gt;</a>)"), std::string::npos);
}

// The guest's output serves as the reference. Even a name made of markup must leave it unchanged,
// which holds only if the name is not written at all, escaped or otherwise.
TEST_F(PageFrame, OverviewContentIsTheSameForEveryVisitor) {
    std::string guest = render(templates::PortfolioContent(""));
    EXPECT_EQ(render(templates::PortfolioContent("alice")), guest);
    EXPECT_EQ(render(templates::PortfolioContent("<b>bob</b>")), guest);
    // The placeholder row spans six columns, matching the six header cells, the last of which is
    // empty; a new column needs both changed. The two "€0,00" entries are separate hits, one after
    // "Gesamtwert" and one after "Gewinn/Verlust".
    expectInOrder(guest, {"Verwalten Sie Ihre Investitionen",
                          "data-bs-target=\"#addTransactionModal\"",
                          "Portfolio-Übersicht",
                          "<th>Wertpapier</th><th>Anzahl</th><th>Kurs</th><th>Wert</th>"
                          "<th>+/-</th><th></th>",
                          "colspan=\"6\"",
                          "Keine Positionen vorhanden. Fügen Sie Ihre erste Transaktion hinzu.",
                          "Gesamtwert",
                          "€0,00",
                          "Gewinn/Verlust",
                          "€0,00",
                          "Rendite",
                          "0,00%",
                          "Letzte Transaktionen",
                          "Keine Transaktionen vorhanden",
                          "id=\"addTransactionModal\"",
                          "action=\"/portfolio/transaction\"",
                          "<option value=\"\">Wählen Sie einen Typ</option>"
                          "<option value=\"BUY\">Kauf</option>"
                          "<option value=\"SELL\">Verkauf</option>"
                          "<option value=\"DIVIDEND\">Dividende</option>",
                          "name=\"amount\" step=\"0.01\" min=\"0\" required",
                          "name=\"price\" step=\"0.01\" min=\"0\" required",
                          "id=\"transaction-date\" name=\"date\" required>",
                          "name=\"note\" rows=\"2\"",
                          "Speichern</button>"});
    // The general page belongs to no single portfolio, so its transaction form must not carry a
    // portfolio id.
    EXPECT_EQ(guest.find("portfolio_id"), std::string::npos);

    // The whole page differs only in the frame's sidebar.
    std::string a = render(templates::Portfolio(false, "", {}));
    // Both calls pass false for the signed-in flag, so a name given without it must not change a
    // single byte of the page.
    std::string b = render(templates::Portfolio(false, "carol", {}));
    EXPECT_EQ(a, b);
}

}  // namespace
