// The dividend pages gather like the portfolio page (the charts of the stocks, which carry the
// last year's dividends, and the rates of the activities' dates), compute the positions as that
// page does, and then the dividends from what was gathered.
#include "internal/edition/full/dividends.h"

#include "internal/db/database.h"
#include "internal/edition/full/templates/dividends.h"
#include "internal/handler/own_data.h"
#include "internal/handler/page_answer.h"
#include "internal/handler/user_portfolios.h"
#include "internal/platform/time.h"
#include "internal/service/dividends.h"
#include "internal/service/portfolio_views.h"
#include "internal/web/templates/overview.h"

namespace handler {

namespace {

namespace div = service::dividends;

// Reduces a time to the number of its civil day, dropping the time of day, so that bookings, chart
// payments and today can be compared as plain day numbers.
div::Day dayOf(const platform::Time& t) {
    const auto d = platform::civil(t).date;
    return platform::daysFromCivil(d.year, d.month, d.day);
}

// The dividends of one portfolio in its base currency. Booked money is converted at its date's
// rate and a stock's payments at today's rate, with the calculator's fallback: unconverted.
div::Dividends dividendsOf(const model::Portfolio& p, const service::PortfolioPositions& computed,
                           const service::ViewData& data, div::Day today) {
    const std::string& base = p.BaseCurrency;
    div::Input in{.today = today, .booked = {}, .holdings = {}};
    for (const model::Activity& a : p.Activities) {
        // The sign doubles as a filter: dividends count as income, fees and taxes as cost, and
        // what stays at 0 is skipped. In a portfolio whose rate for the date is 0.9, a dividend of
        // 100 is booked as +90 and a fee of 10 as -9.
        double sign = 0;
        if (a.Type == model::kDividend) sign = 1;
        if (a.Type == model::kFee || a.Type == model::kTax) sign = -1;
        if (sign == 0) continue;
        const std::string currency = service::inPounds(a).currency;
        const double rate = data.rate(currency, base, platform::dateText(a.Date)).value_or(1);
        in.booked.push_back({dayOf(a.Date), sign * a.Amount * rate});
    }
    for (const model::Position& pos : computed.positions) {
        // Leaves out positions sold down to zero or below; written as a negation, the test also
        // drops a NaN share count.
        if (!(pos.Shares > 0)) continue;
        div::Holding h{.stock = pos.Stock,
                       .shares = pos.Shares,
                       .averageCost = pos.AverageCostPrice,
                       .currentPrice = pos.CurrentPrice,
                       .payments = {}};
        // A stock without a usable chart still becomes a holding, only with no payments, so its
        // shares and cost reach the calculation.
        auto chart = data.chart(pos.Stock);
        if (chart && !chart->Chart.Result.empty()) {
            const auto& result = chart->Chart.Result.front();
            const model::Money unit = service::chartUnit(*chart);
            const double rate = data.rate(unit.currency, base, data.today).value_or(1);
            for (const auto& [key, d] : result.Events.Dividends)
                if (auto day = platform::dayOfTimestamp(d.Date, result.Meta.GMTOffset))
                    h.payments.push_back({*day, d.Amount * unit.amount * rate});
        }
        in.holdings.push_back(std::move(h));
    }
    return div::compute(in);
}

}  // namespace

void PortfolioDividendsHandler(const app::Context& ctx, const http::Request& req,
                               http::Response& res) {
    auto own = ownPortfolio(ctx, req, res, "GET", "PortfolioDividendsHandler",
                            http::queryValue(req, "id"), true);
    if (!own) return;
    // The calculation takes a list, so the portfolio is moved into a list of one and its results
    // are read back with front(). From here on own->portfolio must not be used, while own->who
    // still is.
    std::vector<model::Portfolio> one{std::move(own->portfolio)};
    // The positions' needs include today's rate of each chart's currency, which the payments use.
    const service::PortfoliosView view = service::CalculatePortfoliosForView(one);
    const div::Day today = dayOf(ctx.clock.now());

    templates::DividendsPage page{
        .title = "Dividenden: " + one.front().Name,
        .portfolioId = one.front().ID,
        .portfolioName = one.front().Name,
        .currency = one.front().BaseCurrency,
        .dividends = dividendsOf(one.front(), view.computed.front(), view.data, today),
        .unconverted = {},
    };
    std::vector<model::Portfolio> portfolios =
        getUserPortfolios(ctx.database, own->who.session.username);
    answerPage(res, templates::Dividends(own->who.session.authenticated, own->who.session.username,
                                         std::move(page), std::move(portfolios)));
}

// Adds up the dividends of all the user's portfolios in the overview currency. If the portfolios
// or the activities of any one of them can't be loaded, the request ends with an error rather than
// a partial total.
void AllDividendsHandler(const app::Context& ctx, const http::Request& req, http::Response& res) {
    auto who = signedInUser(ctx, req, res, "GET", "AllDividendsHandler");
    if (!who) return;
    auto loaded = ctx.database.portfoliosOfUser(who->user.ID);
    if (!loaded)
        return http::errorAnswer(res, http::kStatusInternalServerError,
                                 "Fehler beim Laden der Portfolios");
    std::vector<model::Portfolio> all = std::move(*loaded);
    for (auto& p : all) {
        auto activities = ctx.database.activitiesOfPortfolio(p.ID);
        if (!activities)
            return http::errorAnswer(res, http::kStatusInternalServerError,
                                     "Fehler beim Laden der Transaktionen");
        p.Activities = std::move(*activities);
    }

    const std::string currency = templates::kOverviewCurrency;
    service::ViewNeeds needs;
    // Converting each portfolio's total needs a rate from its base currency to the overview
    // currency, so these pairs are asked for before the calculation gathers its data. A portfolio
    // already in that currency asks for none.
    for (const auto& p : all)
        if (p.BaseCurrency != currency) needs.todaysRates.insert({p.BaseCurrency, currency});
    const service::PortfoliosView view = service::CalculatePortfoliosForView(all, std::move(needs));
    const div::Day today = dayOf(ctx.clock.now());

    templates::DividendsPage page{.title = "Dividenden: alle Portfolios",
                                  .portfolioId = 0,
                                  .portfolioName = {},
                                  .currency = currency,
                                  .dividends = {},
                                  .unconverted = {}};
    // The total starts as the result for an empty input, so it is already a computed result for
    // today before anything is added, and remains one for a user without portfolios.
    page.dividends = div::compute({.today = today, .booked = {}, .holdings = {}});
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Amounts are converted twice: dividendsOf brings them to the portfolio's base currency,
        // then this rate, today's even for past bookings, brings them to the overview currency.
        // Without a rate the portfolio is named as unconverted and still added at 1, so 100 in its
        // currency counts as 100 in the total. The index ties all[i] to view.computed[i], so the
        // list must keep its order after the calculation.
        auto rate = view.data.rate(all[i].BaseCurrency, currency, view.data.today);
        if (!rate) page.unconverted.push_back(all[i].Name);
        div::addConverted(page.dividends, dividendsOf(all[i], view.computed[i], view.data, today),
                          rate.value_or(1), all[i].Name);
    }
    // The activities may go only now, since dividendsOf reads the booked money from them in the
    // loop above.
    for (auto& p : all) p.Activities.clear();
    answerPage(res, templates::Dividends(who->session.authenticated, who->session.username,
                                         std::move(page), std::move(all)));
}

}  // namespace handler
