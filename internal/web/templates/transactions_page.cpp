/*
 * Renders the transaction history of one portfolio: filter form, table of one slice of activities,
 * pager, splits card and dialogs. PortfolioTransactions moves its inputs into a closure, so no
 * markup is written until that component is run with a writer, long after the caller's own objects
 * may be gone. Two inputs describe the view: the filter holds what was asked for, the ActivityPage
 * what was found, and page numbers are taken from the latter. The reset link, the pager and the
 * dialogs' return address come from historyUrl, whose parameter names match the fields of the
 * filter form.
 */
#include "internal/web/templates/transactions_page.h"

#include <algorithm>
#include <set>

#include "internal/model/activity.h"
#include "internal/model/type_label.h"
#include "internal/platform/http.h"
#include "internal/web/templates/components/back_link.h"
#include "internal/web/templates/components/layout.h"
#include "internal/web/templates/transaction_dialogs.h"

namespace templates {

namespace {

// The value and the label come from data and go through attr and text; raw carries fixed markup
// here.
void writeOption(html::Writer& w, std::string_view value, std::string_view label, bool selected) {
    w.raw("<option").attr("value", value);
    if (selected) w.raw(" selected");
    w.raw(">").text(label).raw("</option>");
}

void writeFilterForm(html::Writer& w, const model::Portfolio& portfolio,
                     const model::ActivityPage& shown, const HistoryFilter& filter) {
    const std::vector<std::string>& stocks = shown.stocks;
    // Buying, selling and dividend stay on offer even when the portfolio has no such activity. The
    // set drops duplicates and sorts by the stored type, not by its label: if shown.types holds
    // kBuy and one further type, the list has four entries.
    std::set<std::string> types{model::kBuy, model::kSell, model::kDividend};
    types.insert(shown.types.begin(), shown.types.end());
    // A GET form replaces the query of its action with its own fields, so the portfolio id has to
    // travel as a hidden field. The page number is no field, so a newly chosen filter starts at
    // page 1.
    w.raw(R"(<form class="card mt-3" method="GET" action="/portfolio/transactions">)"
          R"(<div class="card-body"><input type="hidden" name="id")")
        .attr("value", std::to_string(portfolio.ID))
        .raw(R"(><div class="row g-2 align-items-end">)"
             R"(<div class="col-12 col-md-4"><label class="form-label" for="history-stock">)"
             R"(Wertpapier</label><select class="form-select" id="history-stock" name="stock">)");
    writeOption(w, "", "Alle Wertpapiere", filter.stock.empty());
    for (const auto& s : stocks) writeOption(w, s, s, s == filter.stock);
    w.raw(R"(</select></div><div class="col-12 col-md-4"><label class="form-label" )"
          R"(for="history-type">Typ</label><select class="form-select" id="history-type" )"
          R"(name="type">)");
    writeOption(w, "", "Alle Typen", filter.type.empty());
    // The option's value stays the stored type, which is what filter.type is compared with; the
    // label is for display.
    for (const auto& t : types) writeOption(w, t, model::typeLabel(t), t == filter.type);
    // The reset link uses a default filter, which leaves just the portfolio id in the address.
    w.raw(R"(</select></div><div class="col-12 col-md-4"><div class="btn-list">)"
          R"(<button type="submit" class="btn btn-primary">Filtern</button>)"
          R"(<a class="btn btn-outline-secondary")")
        .href(historyUrl(portfolio.ID, {}))
        .raw(R"(>Zurücksetzen</a></div></div></div></div></form>)");
}

// Takes the position from the slice, not from the filter's page. On page 2 of 3 it writes both
// links, on a single page neither.
void writePager(html::Writer& w, std::uint64_t portfolioId, const HistoryFilter& filter,
                const model::ActivityPage& slice) {
    w.raw(R"(<div class="card-footer d-flex flex-wrap align-items-center gap-2">)"
          R"(<span class="text-muted me-auto">Seite )")
        .number(slice.page)
        .raw(" von ")
        .number(slice.pages)
        .raw("</span>");
    // The copy keeps stock and type, so paging stays within the filter. Both branches set the page
    // from slice.page, so the second doesn't depend on the first.
    HistoryFilter at = filter;
    if (slice.page > 1) {
        at.page = slice.page - 1;
        w.raw(R"(<a class="btn btn-sm btn-outline-primary")")
            .href(historyUrl(portfolioId, at))
            .raw(R"( rel="prev">Zurück</a>)");
    }
    if (slice.page < slice.pages) {
        at.page = slice.page + 1;
        w.raw(R"(<a class="btn btn-sm btn-outline-primary")")
            .href(historyUrl(portfolioId, at))
            .raw(R"( rel="next">Weiter</a>)");
    }
    w.raw("</div>");
}

}  // namespace

// Parts are appended with "&", which relies on transactionsUrl already ending in a query. Empty
// texts and page 1 are left out: portfolio 7 with stock AAPL and page 2 adds "&stock=AAPL&page=2",
// a default filter adds nothing.
std::string historyUrl(std::uint64_t portfolioId, const HistoryFilter& filter) {
    std::string url = transactionsUrl(portfolioId);
    if (!filter.stock.empty()) url += "&stock=" + http::encodeQueryValue(filter.stock);
    if (!filter.type.empty()) url += "&type=" + http::encodeQueryValue(filter.type);
    if (filter.page > 1) url += "&page=" + std::to_string(filter.page);
    return url;
}

html::Component PortfolioTransactions(bool authenticated, std::string username,
                                      model::Portfolio portfolio, model::ActivityPage page,
                                      std::vector<model::Portfolio> portfolios,
                                      HistoryFilter filter, ConvertedCell price,
                                      ConvertedCell total, model::SplitBook splits,
                                      TransactionForms forms) {
    // Copied before the next statement moves the portfolio into the closure; read afterwards, the
    // name would be in an unspecified state.
    std::string title = portfolio.Name;
    html::Component content = [portfolio = std::move(portfolio), slice = std::move(page),
                               filter = std::move(filter), price = std::move(price),
                               total = std::move(total), splits = std::move(splits),
                               forms](html::Writer& w) -> platform::Result<void> {
        // The dialogs lead back to the page that was really shown, even if the filter asked for
        // another number.
        HistoryFilter shown = filter;
        shown.page = slice.page;
        w.raw(R"(<div class="container-fluid mt-4"><div class="page-header"><div class="row )"
              R"(align-items-center"><div class="col">)");
        components::writeBackToPortfolio(w, portfolio.ID, portfolio.Name)
            .raw(R"(<h2 class="page-title">Alle Transaktionen</h2>)"
                 R"(<div class="page-subtitle">)")
            .number(static_cast<std::uint64_t>(slice.matching));
        // Zero takes the plural as well.
        if (slice.matching == 1)
            w.raw(" Transaktion");
        else
            w.raw(" Transaktionen");
        w.raw("</div></div></div></div>");
        // The rows of this page are all the page reads; the warning names their stocks.
        writeEstimatedCurrencyAlert(w, slice.rows, portfolio.BaseCurrency);
        writeFilterForm(w, portfolio, slice, filter);
        w.raw(R"(<div class="card mt-3">)");
        // The head leaves its table and tbody open; the rows follow, and the closing tags come
        // after the loop.
        writeTransactionsTableHead(w, portfolio.BaseCurrency);
        // The cell spans nine columns and has to follow the table head if a column is added or
        // removed.
        if (slice.rows.empty()) {
            w.raw(R"(<tr><td colspan="9" class="text-center text-muted">)"
                  R"(Keine Transaktionen gefunden</td></tr>)");
        }
        for (const model::Activity& a : slice.rows) {
            // Once the writer has failed, further rows are pointless; the failure reaches the
            // caller through the status returned at the end.
            if (!w.ok()) break;
            writeTransactionRow(w, a, portfolio.BaseCurrency, price, total, splits);
        }
        w.raw("</tbody></table></div>");
        writePager(w, portfolio.ID, filter, slice);
        w.raw("</div>");
        writeSplitsCard(w, splits.allApplied());
        writeTransactionDialogs(w, portfolio.ID, portfolio.BaseCurrency,
                                historyUrl(portfolio.ID, shown), forms);
        w.raw("</div>");
        return w.status();
    };
    return components::PageLayout(authenticated, std::move(username), std::move(title),
                                  std::move(content), std::move(portfolios));
}

}  // namespace templates
