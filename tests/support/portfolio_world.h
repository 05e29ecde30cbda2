#pragma once
// The world of the portfolio tests: the real server core on loopback with fake quote, rate and
// fallback-rate services, a signed-in user with a portfolio, and readers of what got stored.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "answer_checks.h"
#include "browser_session.h"
#include "fake_service.h"
#include "internal/edition/edition.h"
#include "internal/model/portfolio.h"
#include "test_server.h"

namespace testsupport {

// A one-year chart answer with the given trading currency and closing prices ("null" entries
// are written as JSON null when given as a negative number).
std::string chartAnswer(const std::string& currency, const std::vector<double>& closes);
// A one-year chart answer in USD whose "error" member nests empty arrays `levels` deep.
std::string chartAnswerWithNestedError(std::size_t levels);
// The query of the one-year chart, the one that brings a stock's closes and currency.
inline constexpr const char* kYearChartQuery = "range=1y&interval=1d&events=history";

// An exchange-rate answer {"rates": {to: rate}}.
std::string ratesAnswer(const std::string& to, double rate);

// Midnight UTC of a day.
platform::Time day(int year, int month, int dayOfMonth);

class PortfolioWorld : public ::testing::Test {
  protected:
    // The world of `edition`'s program.
    explicit PortfolioWorld(const edition::Edition& edition = edition::full())
        : edition_(edition) {}
    void SetUp() override;
    void TearDown() override;

    // Creates a portfolio through the create route; returns its id (0 on failure).
    std::uint64_t createPortfolio(BrowserSession& who, const std::string& name,
                                  const std::string& baseCurrency,
                                  const std::string& description = "");
    // Stores an activity directly, as the record route would have.
    model::Activity addActivity(std::uint64_t portfolioId, const std::string& stock,
                                const std::string& type, double amount, double price,
                                const std::string& currency, platform::Time date,
                                const std::string& note = "");
    // The live activities of a portfolio, ascending id.
    std::vector<model::Activity> activitiesOf(std::uint64_t portfolioId);
    // Every activities row as stored, columns by name, as text ("NULL" for null).
    std::vector<std::map<std::string, std::string>> storedActivityRows();

    // The plain-text error answer, as every route writes it.
    static void expectError(const httplib::Result& r, int status, const std::string& message) {
        testsupport::expectError(r, status, message);
    }
    // The answer is a 303 to the portfolio's page.
    static void expectRedirectTo(const httplib::Result& r, std::uint64_t portfolioId);

    const edition::Edition& edition_;
    FakeService quotes;
    FakeService rates;
    FakeService fallbackRates;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<BrowserSession> anna;  // signed in
    std::unique_ptr<BrowserSession> guest;
};

}  // namespace testsupport
