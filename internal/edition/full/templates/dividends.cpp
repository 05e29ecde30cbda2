/*
 * Renders the dividend page: header, two totals, a monthly bar chart and a table with each
 * holding's yields. DividendsContent takes ownership of the page data and returns a component that
 * runs the writers in page order; chartData turns the months into JSON, which the browser script
 * reads from a data element and hands to ApexCharts. A portfolioId of 0 stands for all portfolios
 * and changes the header and the table's columns. The amounts arrive calculated; here they are
 * only formatted or rounded.
 */
#include "internal/edition/full/templates/dividends.h"

#include <fmt/format.h>

#include "internal/edition/full/templates/portfolio_detail.h"
#include "internal/platform/json.h"
#include "internal/platform/number_format.h"
#include "internal/web/templates/components/back_link.h"
#include "internal/web/templates/components/layout.h"

namespace templates {

namespace {

namespace div = service::dividends;

// Indexed from 0, while Month counts from 1.
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                       "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};

// month must lie in 1 to 12, or the index leaves the array. Month 3 of 2025 gives "Mär 25", and
// the padding to two digits keeps 2005 as "05".
std::string monthLabel(const div::Month& m) {
    return fmt::format("{} {:02}", kMonthNames[m.month - 1], m.year % 100);
}

// The yield is a fraction: 0.0345 prints as "3.45 %". An absent one prints as a dash, which keeps
// it apart from a true yield of 0.00 %.
std::string yieldText(const std::optional<double>& y) {
    return y ? fmt::format("{:.2f} %", *y * 100) : "–";
}

// One category per month, received months first; each series leaves the other's months empty,
// so that the estimate stands apart in its own colour and legend entry.
json::Value chartData(const DividendsPage& p) {
    const div::Dividends& d = p.dividends;
    // All three arrays grow by one entry in each step, null included, because the chart matches
    // bars to months by index.
    json::Value months = json::Value::array(), received = json::Value::array(),
                expected = json::Value::array();
    for (const auto& m : d.received) {
        months.push_back(monthLabel(m));
        // Rounds to cents: 12.3456 becomes 1234.56, then 1235, then 12.35.
        received.push_back(std::round(m.amount * 100) / 100);
        expected.push_back(nullptr);
    }
    for (const auto& m : d.expected) {
        months.push_back(monthLabel(m));
        received.push_back(nullptr);
        expected.push_back(std::round(m.amount * 100) / 100);
    }
    return json::Value{{"currency", p.currency},
                       {"months", months},
                       {"received", received},
                       {"expected", expected}};
}

// Stops quietly when an element or the chart library is absent, leaving the rest of the page as it
// is. money turns null into an empty text, as each month has null in one of the two series and
// toFixed would throw on it.
constexpr html::Literal kScript = R"JS(<script>
(function () {
  var target = document.getElementById('dividend-chart');
  var source = document.getElementById('dividend-data');
  if (!target || !source || typeof ApexCharts === 'undefined') return;
  var data = JSON.parse(source.textContent);
  function money(v) { return v === null || v === undefined ? '' : v.toFixed(2) + ' ' + data.currency; }
  new ApexCharts(target, {
    chart: { type: 'bar', height: 300, stacked: true, toolbar: { show: false }, animations: { enabled: false } },
    series: [{ name: 'Erhalten', data: data.received }, { name: 'Erwartet (Schätzung)', data: data.expected }],
    colors: ['#2fb344', '#a8d5b5'],
    xaxis: { categories: data.months, labels: { rotate: -45, hideOverlappingLabels: true } },
    yaxis: { labels: { formatter: function (v) { return v.toFixed(0); } } },
    dataLabels: { enabled: false },
    legend: { position: 'top' },
    tooltip: { y: { formatter: money } }
  }).render();
})();
</script>)JS";

// With an id other than 0 the header adds a link back to that portfolio and one to the page of all
// portfolios.
void writeHeader(html::Writer& w, const DividendsPage& p) {
    w.raw(R"(<div class="page-header"><div class="row align-items-center"><div class="col">)");
    if (p.portfolioId != 0) components::writeBackToPortfolio(w, p.portfolioId, p.portfolioName);
    w.raw(R"(<h2 class="page-title">Dividenden</h2><div class="page-subtitle">)");
    if (p.portfolioId == 0)
        w.raw("Alle Portfolios, umgerechnet in ").text(p.currency).raw(" zum aktuellen Kurs");
    else
        w.raw("In ").text(p.currency);
    w.raw(R"(</div></div><div class="col-12 col-md-auto ms-auto mt-2 mt-md-0"><div )"
          R"(class="btn-list">)");
    if (p.portfolioId != 0)
        w.raw(R"(<a class="btn btn-outline-secondary" href="/dividends">Alle Portfolios</a>)");
    w.raw("</div></div></div></div>");
}

void writeFigures(html::Writer& w, const DividendsPage& p) {
    const div::Dividends& d = p.dividends;
    // Both totals come from the calculation and are not summed from the months here.
    w.raw(R"(<div class="row row-cards mt-1"><div class="col-12 col-sm-6"><div class="card">)"
          R"(<div class="card-body"><div class="text-muted">Erhalten in 24 Monaten</div>)"
          R"(<div class="h2 mb-0 text-success" data-figure="received">)")
        .text(platform::moneyText(d.receivedTotal, p.currency))
        .raw(R"(</div></div></div></div><div class="col-12 col-sm-6"><div class="card"><div )"
             R"(class="card-body"><div class="text-muted">Erwartet in 12 Monaten )"
             R"(<span class="badge bg-secondary-lt">Schätzung</span></div>)"
             R"(<div class="h2 mb-0" data-figure="expected">)")
        .text(platform::moneyText(d.expectedTotal, p.currency))
        .raw(R"(</div><div class="small text-muted">Was jede heute gehaltene Aktie in den )"
             R"(letzten 12 Monaten je Stück gezahlt hat, mal die heutige Stückzahl, am selben Tag )"
             R"(ein Jahr später.</div></div></div></div></div>)");
}

void writeHoldings(html::Writer& w, const DividendsPage& p) {
    // The portfolio column appears only on the page of all portfolios; the header cell and the row
    // cell hang on the same flag, so the columns stay aligned.
    const bool several = p.portfolioId == 0;
    w.raw(R"(<div class="card mt-3"><div class="card-header"><h3 class="card-title">Rendite je )"
          R"(Position</h3></div><div class="table-responsive"><table class="table )"
          R"(table-vcenter card-table"><thead><tr><th>Wertpapier</th>)");
    if (several) w.raw("<th>Portfolio</th>");
    w.raw(R"(<th>Anzahl</th><th>Letzte 12 Monate je Stück</th><th>Erwartet (12 Monate)</th>)"
          R"(<th title="Dividende der letzten 12 Monate je Stück geteilt durch den )"
          R"(Durchschnittseinkaufspreis">Rendite auf Einstand</th><th title="Dividende der )"
          R"(letzten 12 Monate je Stück geteilt durch den aktuellen Kurs">Aktuelle Rendite</th>)"
          R"(</tr></thead><tbody>)");
    if (p.dividends.holdings.empty())
        w.raw(R"(<tr><td colspan="7" class="text-center text-muted">Keine offenen Positionen)"
              R"(</td></tr>)");
    for (const auto& h : p.dividends.holdings) {
        w.raw("<tr><td class=\"fw-bold\">").text(h.stock).raw("</td>");
        if (several) w.raw("<td>").text(h.portfolio).raw("</td>");
        // Whole share counts lose their decimals: 12 prints as "12", 0.5 as "0.5000".
        w.raw("<td>")
            .text(h.shares == std::floor(h.shares) ? fmt::format("{:.0f}", h.shares)
                                                   : fmt::format("{:.4f}", h.shares))
            .raw("</td><td>")
            .text(platform::moneyText(h.lastYearPerShare, p.currency))
            .raw(" <span class=\"text-muted small\">(")
            .number(static_cast<std::uint64_t>(h.payments))
            .text(h.payments == 1 ? " Zahlung" : " Zahlungen")
            .raw(")</span></td><td>")
            .text(platform::moneyText(h.expected, p.currency))
            .raw("</td><td>")
            .text(yieldText(h.yieldOnCost))
            .raw("</td><td>")
            .text(yieldText(h.currentYield))
            .raw("</td></tr>");
    }
    w.raw("</tbody></table></div></div>");
}

}  // namespace

html::Component DividendsContent(DividendsPage page) {
    // The page is moved into the closure, so the component stays valid after this function has
    // returned, whenever it is rendered.
    return [p = std::move(page)](html::Writer& w) -> platform::Result<void> {
        w.raw(R"(<div class="container-fluid mt-4">)");
        writeHeader(w, p);
        writeFigures(w, p);
        w.raw(R"(<div class="card mt-3"><div class="card-header"><h3 class="card-title">)"
              R"(Dividenden pro Monat</h3></div><div class="card-body"><div )"
              R"(id="dividend-chart"></div><script type="application/json" id="dividend-data">)")
            .jsonData(json::write(chartData(p)))
            .raw(R"(</script><div class="small text-muted">Hellgrün: Schätzung für die nächsten )"
                 R"(12 Monate. Erhalten: Dividenden abzüglich Gebühren und Steuern, zum Kurs des )"
                 R"(Zahlungstags umgerechnet.</div></div></div>)");
        writeHoldings(w, p);
        if (!p.unconverted.empty()) {
            std::string names;
            // The separator goes before each name but the first, so two names read "A, B".
            for (const auto& n : p.unconverted) names += (names.empty() ? "" : ", ") + n;
            w.raw(R"(<div class="small text-muted mt-2">Ohne Kurs nach )")
                .text(p.currency)
                .raw(" und daher nicht umgerechnet: ")
                .text(names)
                .raw(".</div>");
        }
        // Comes after the data element, since the script looks it up the moment it runs.
        w.raw(kScript).raw("</div>");
        return w.status();
    };
}

html::Component Dividends(bool authenticated, std::string username, DividendsPage page,
                          std::vector<model::Portfolio> portfolios) {
    // Copied before page is moved: arguments are evaluated in no fixed order, so reading
    // page.title inside the call could find it already emptied.
    std::string title = page.title;
    return components::PageLayout(authenticated, std::move(username), std::move(title),
                                  DividendsContent(std::move(page)), std::move(portfolios));
}

}  // namespace templates
