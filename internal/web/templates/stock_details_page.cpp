/*
 * Wraps the stock details content in the page layout, handing the portfolios to both the dialog
 * and the sidebar.
 */
#include "internal/web/templates/stock_details_page.h"

#include "internal/web/templates/components/layout.h"
#include "internal/web/templates/stock_details.h"

namespace templates {

html::Component StockDetails(bool authenticated, std::string username, std::string stock,
                             model::YahooChartResponse data,
                             std::vector<model::Portfolio> portfolios,
                             std::vector<model::Split> splits) {
    // The title must be copied out first, because the next statement moves the chart data away.
    std::string title =
        data.Chart.Result.empty() ? std::string{} : data.Chart.Result.front().Meta.LongName;
    // The portfolios are passed as a copy here; the layout call below still needs them and takes
    // the original.
    html::Component content =
        StockDetailsContent(std::move(stock), std::move(data), portfolios, std::move(splits));
    return components::PageLayout(authenticated, std::move(username), std::move(title),
                                  std::move(content), std::move(portfolios));
}

}  // namespace templates
