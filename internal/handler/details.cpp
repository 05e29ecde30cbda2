#include "internal/handler/details.h"

#include <memory>

#include "internal/handler/session_info.h"
#include "internal/handler/user_portfolios.h"
#include "internal/market/split_history.h"
#include "internal/market/yahoo_utils.h"
#include "internal/model/quote.h"
#include "internal/platform/log.h"

#include <chrono>
#include "internal/web/templates/stock_details_page.h"

namespace handler {

namespace {

// Sends the page as it is rendered instead of building it in memory first. Once the first chunk
// is out the status can no longer change, so a failure midway (the visitor went away, a write
// failed) just ends the answer where it stands, without a log line.
void streamPage(http::Response& res, html::Component page) {
    res.status = http::kStatusOK;
    res.streamBody("text/html; charset=utf-8",
                   [page = std::move(page)](const html::Sink& sink) -> platform::Result<void> {
                       // After a failed write the writer skips the rest of the page.
                       html::Writer w(sink);
                       w.render(page);
                       return w.flush();
                   });
}

}  // namespace

void DetailsHandler(const app::Context& ctx, const http::Request& req, http::Response& res) {
    SessionInfo info = getSessionInfo(ctx, req);
    if (info.error) platform::logLine("Session error in DetailsHandler: {}", info.error->message);
    // Looked up before the parameter check, as for every page: the sidebar needs the list.
    std::vector<model::Portfolio> portfolios = getUserPortfolios(ctx.database, info.username);

    std::string stock = http::queryValue(req, "stock");
    if (stock.empty()) {
        http::errorAnswer(res, http::kStatusBadRequest, "Fehlender stock-Parameter");
        return;
    }

    // The chart and the split history are asked side by side; without a history the page lists
    // no splits.
    namespace hc = platform::httpclient;
    platform::Result<std::string> body = platform::fail("no answer");
    util::SplitHistories histories;
    {
        hc::Batch batch;
        auto& lane = batch.lane(2, std::chrono::steady_clock::now() + std::chrono::seconds(15));
        batch.add(lane, hc::Job{util::yearChartRequest(stock),
                                [&body](hc::Outcome answer) -> std::optional<hc::Request> {
                                    body = util::quoteBody(std::move(answer));
                                    return std::nullopt;
                                }});
        util::askSplitHistories(batch, lane, {stock}, histories);
        batch.run();
    }
    std::vector<model::Split> splits;
    if (auto it = histories.find(stock); it != histories.end() && it->second)
        splits = std::move(*it->second);
    if (!body) {
        http::errorAnswer(res, http::kStatusInternalServerError, body.error().message);
        return;
    }
    auto data = model::parseYahooChartResponse(*body);
    if (!data) {
        http::errorAnswer(res, http::kStatusInternalServerError,
                          "Fehler beim Parsen der Daten: " + data.error().message);
        return;
    }
    // Both the title and the content show the first result; without one there is no page.
    if (data->Chart.Result.empty()) {
        http::errorAnswer(res, http::kStatusNotFound, kNoChartDataMessage);
        return;
    }

    streamPage(res,
               templates::StockDetails(info.authenticated, info.username, std::move(stock),
                                       std::move(*data), std::move(portfolios), std::move(splits)));
}

}  // namespace handler
