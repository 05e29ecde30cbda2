/*
 * Provides the fixture for tests that need a running server with users and portfolios, and the
 * JSON answers for its quote and rate services. SetUp points a new server at the fixture's own
 * service addresses, empties the caches and signs in one user, leaving a second session without a
 * sign-in. Some helpers act through the server's pages, while others write to or read from its
 * database directly.
 */
#include "portfolio_world.h"

#include "internal/market/split_history.h"

#include <nlohmann/json.hpp>

#include "internal/currency/currency.h"
#include "internal/edition/lean/currency.h"
#include "internal/session/session.h"

namespace testsupport {

std::string chartAnswer(const std::string& currency, const std::vector<double>& closes) {
    nlohmann::json close = nlohmann::json::array();
    // A negative close stands for a gap and is written as null: 120, -1, 121 becomes 120, null,
    // 121.
    for (double c : closes) close.push_back(c < 0 ? nlohmann::json(nullptr) : nlohmann::json(c));
    nlohmann::json meta = {{"symbol", "X"}, {"regularMarketPrice", 1.0}};
    // An empty currency leaves the member out, which is not the same as sending an empty text.
    if (!currency.empty()) meta["currency"] = currency;
    // nlohmann makes an object of a brace list of name and value pairs. The extra pair of braces
    // around the "result" and "quote" entries makes each a list with one object in it.
    nlohmann::json chart = {
        {"chart",
         {{"result", {{{"meta", meta}, {"indicators", {{"quote", {{{"close", close}}}}}}}}},
          {"error", nullptr}}}};
    return chart.dump();
}

std::string chartAnswerWithNestedError(std::size_t levels) {
    std::string chart = chartAnswer("USD", {120});
    // Matches because dump() without arguments writes no blanks. With 2 levels the member becomes
    // "error":[[]].
    const std::string plainError = R"("error":null)";
    return chart.replace(chart.find(plainError), plainError.size(),
                         "\"error\":" + std::string(levels, '[') + std::string(levels, ']'));
}

std::string ratesAnswer(const std::string& to, double rate) {
    // For "USD" and 1.1 this is {"base":"X","rates":{"USD":1.1}}.
    return nlohmann::json{{"base", "X"}, {"rates", {{to, rate}}}}.dump();
}

platform::Time day(int year, int month, int dayOfMonth) {
    // The result is dereferenced without a check, so the date must be one that exists.
    return *platform::midnightUTC({year, month, dayOfMonth});
}

void PortfolioWorld::SetUp() {
    app::Settings settings;
    settings.quoteBaseUrl = quotes.baseUrl();
    settings.rateBaseUrl = rates.baseUrl();
    settings.fallbackRateBaseUrl = fallbackRates.baseUrl();
    server = std::make_unique<TestServer>(settings, &platform::systemClock(), "", edition_);
    // Emptied before each test, so that prices, rates or splits fetched for an earlier one are not
    // used in place of this test's answers.
    util::ClearCache();
    util::lean::ClearCache();
    util::clearSplitHistories();
    anna = std::make_unique<BrowserSession>("127.0.0.1", server->port());
    // If this fails, SetUp returns here and `guest` stays unset. GoogleTest then skips the test
    // body but still runs TearDown, where resetting an empty pointer does no harm.
    ASSERT_TRUE(anna->signIn("anna"));
    guest = std::make_unique<BrowserSession>("127.0.0.1", server->port());
}

void PortfolioWorld::TearDown() {
    // The sessions go before the server they talk to.
    anna.reset();
    guest.reset();
    server.reset();
    util::ClearCache();
    util::lean::ClearCache();
    util::clearSplitHistories();
}

std::uint64_t PortfolioWorld::createPortfolio(BrowserSession& who, const std::string& name,
                                              const std::string& baseCurrency,
                                              const std::string& description) {
    auto r =
        who.post("/portfolio/create",
                 {{"name", name}, {"base_currency", baseCurrency}, {"description", description}});
    // The failure is recorded but does not stop the test, which carries on with 0 as the id.
    if (!r || r->status != 303) {
        ADD_FAILURE() << "creating " << name << " failed";
        return 0;
    }
    std::string location = r->get_header_value("Location");
    return std::stoull(location.substr(std::string("/portfolio/").size()));
}

model::Activity PortfolioWorld::addActivity(std::uint64_t portfolioId, const std::string& stock,
                                            const std::string& type, double amount, double price,
                                            const std::string& currency, platform::Time date,
                                            const std::string& note) {
    model::Activity a;
    a.PortfolioID = portfolioId;
    a.Stock = stock;
    a.Type = type;
    a.Amount = amount;
    a.Price = price;
    a.Currency = currency;
    a.Date = date;
    a.Note = note;
    // Goes straight into the database and not through the transaction form, so the values are not
    // put through the form's handling.
    EXPECT_TRUE(server->db().insert(a));
    return a;
}

std::vector<model::Activity> PortfolioWorld::activitiesOf(std::uint64_t portfolioId) {
    auto list = server->db().allActivities(db::Where{"portfolio_id = ?", {portfolioId}});
    EXPECT_TRUE(list);
    // A failed query has already been reported above; the empty list keeps the caller from reading
    // a result that is not there.
    return list ? *list : std::vector<model::Activity>{};
}

std::vector<std::map<std::string, std::string>> PortfolioWorld::storedActivityRows() {
    // All columns are read, so one added to the table later shows up without a change here. The
    // order by id lets two readings be compared row by row.
    auto rows = server->db().query("SELECT * FROM activities ORDER BY id");
    EXPECT_TRUE(rows);
    std::vector<std::map<std::string, std::string>> out;
    if (!rows) return out;
    for (const auto& row : *rows) {
        std::map<std::string, std::string> m;
        // A null is shown as the text "NULL", so it can be told from an empty text but not from a
        // stored "NULL".
        for (const auto& [column, value] : row)
            m[column] = value.isNull() ? "NULL" : value.asText();
        out.push_back(std::move(m));
    }
    return out;
}

void PortfolioWorld::expectRedirectTo(const httplib::Result& r, std::uint64_t portfolioId) {
    // Stops only this helper, before `r` is used without an answer; the calling test goes on.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303) << r->body;
    EXPECT_EQ(r->get_header_value("Location"), "/portfolio/" + std::to_string(portfolioId));
}

}  // namespace testsupport
