/*
 * Renders the details of one security from the metadata of the first chart result: header, chart
 * and detail cards, an optional splits card, the dialog for adding a transaction, and the page
 * script. StockDetailsContent picks the metadata once and passes the same reference to each
 * writer, so symbol and currency agree throughout. The chart cards leave the server empty; after
 * the document has loaded, the script requests prices and dividends and draws into them. Server
 * and script are tied together by element ids and by the two constants that writeScript puts in
 * front of the script body.
 */
#include "internal/web/templates/stock_details.h"

#include "internal/web/templates/portfolio_detail.h"

#include "internal/platform/number_format.h"
#include "internal/web/templates/components/icons.h"
#include "internal/web/templates/components/modal.h"
#include "internal/web/templates/components/transaction_types.h"

namespace templates {

namespace {

// The button exists twice for two screen widths: the one with text is hidden on small screens, the
// icon-only one is shown there alone. Both open the dialog by the id "addToPortfolioModal", which
// must stay equal to the one writeAddToPortfolioModal passes to modalBegin.
void writeHeader(html::Writer& w, const model::StockMeta& meta) {
    w.raw(R"(<div class="page-header d-print-none"><div class="container-fluid">)"
          R"(<div class="row g-2 align-items-center"><div class="col">)"
          R"(<div class="page-pretitle">)")
        .text(meta.Symbol)
        .raw(R"(</div><h2 class="page-title">)")
        .text(meta.LongName)
        .raw(R"(</h2></div><div class="col-auto ms-auto d-print-none"><div class="btn-list">)"
             R"(<a href="/portfolio" class="btn btn-outline-primary d-none d-sm-inline-block">)"
             R"(Zum Portfolio</a>)"
             R"(<button type="button" class="btn btn-primary d-none d-sm-inline-block" )"
             R"(data-bs-toggle="modal" data-bs-target="#addToPortfolioModal">)");
    components::writeIcon(w, components::Icon::Plus);
    // The second button has only an icon as its content, so the aria-label gives screen readers
    // its name.
    w.raw(R"(Zu Portfolio hinzufügen</button>)"
          R"(<button type="button" class="btn btn-primary d-sm-none btn-icon" )"
          R"(data-bs-toggle="modal" data-bs-target="#addToPortfolioModal" )"
          R"(aria-label="Zu Portfolio hinzufügen">)");
    components::writeIcon(w, components::Icon::Plus);
    w.raw("</button></div></div></div></div></div>");
}

// The label is written raw and must therefore be fixed text from the code, which its html::Literal
// type stands for. Anything that comes from data belongs in the value, which goes through text().
void writeDetailLine(html::Writer& w, html::Literal label, std::string_view value) {
    w.raw("<li><strong>").raw(label).raw("</strong> ").text(value).raw("</li>");
}

void writeCards(html::Writer& w, const model::StockMeta& meta) {
    // The ids "chart" and "chart2" are where the script draws prices and dividends, or puts a
    // paragraph when loading fails. For the price chart it turns each timestamp from seconds into
    // a UTC day (86400 becomes the day after the epoch) and rounds closes to four decimals, so
    // 12.345678 is plotted as 12.3457. A missing close stays null instead of becoming a price of
    // zero.
    w.raw(R"(<div class="container-fluid mt-4"><div class="row">)"
          R"(<div class="col-12 col-md-8">)"
          R"(<div class="card mb-3"><div class="card-header">)"
          R"(<h1 class="card-title">Kursentwicklung</h1></div>)"
          R"(<div class="card-body"><div id="chart"></div></div></div>)"
          R"(<div class="card"><div class="card-header">)"
          R"(<h1 class="card-title">Dividenden</h1></div>)"
          R"(<div class="card-body"><div id="chart2"></div></div></div>)"
          R"(</div>)"
          R"(<div class="col-12 col-md-4"><div class="card"><div class="card-header">)"
          R"(<h3 class="card-title">Details</h3></div><div class="card-body">)"
          R"(<ul class="list-unstyled">)");
    // An empty field still gets its line, with the label and nothing after it, so the list has the
    // same seven entries for every security.
    writeDetailLine(w, "Name:", meta.LongName);
    writeDetailLine(w, "Symbol:", meta.Symbol);
    writeDetailLine(w, "Währung:", meta.Currency);
    writeDetailLine(w, "Börse:", meta.Exchange);
    writeDetailLine(w, "Zeitzone:", meta.Timezone);
    // The price in its trading currency (a price in pence says "GBp").
    std::string price = platform::defaultNumberText(meta.RegularMarketPrice);
    // With the currency "EUR" the text ends in " EUR"; without a currency the bare number stays,
    // with no trailing space. The currency is not converted or respelled, because the number is
    // only right in that exact unit.
    if (!meta.Currency.empty()) price += " " + meta.Currency;
    writeDetailLine(w, "Aktueller Preis:", price);
    writeDetailLine(w, "Instrumenttyp:", meta.Instrument);
    w.raw("</ul></div></div></div></div></div>");
}

// Writes the dialog whose form posts to "/portfolio/transaction", the same route as the add dialog
// of the portfolio page. The security is already fixed here, so the user picks the portfolio
// instead, the reverse of that other dialog. The form sends portfolio_id, type, stock, amount,
// price, date and note, but no currency, fee or ratio field.
void writeAddToPortfolioModal(html::Writer& w, const model::StockMeta& meta,
                              const std::vector<model::Portfolio>& portfolios) {
    components::modalBegin(w, "addToPortfolioModal", meta.Symbol + " zu Portfolio hinzufügen");
    // The first option has an empty value, and with "required" the browser refuses to submit until
    // a real portfolio is chosen. When the list is empty, as for a guest, this option is the only
    // one and the form cannot be submitted from the browser.
    w.raw(R"(<form action="/portfolio/transaction" method="POST" data-dialog-form>)"
          R"(<div class="modal-body">)"
          R"(<div class="mb-3"><label for="portfolio-select" class="form-label">Portfolio</label>)"
          R"(<select class="form-select" id="portfolio-select" name="portfolio_id" required>)"
          R"(<option value="">Wählen Sie ein Portfolio</option>)");
    // The option submits the portfolio's ID, so two portfolios with the same name remain distinct.
    // The base currency in brackets is only for the reader, as in "Depot (EUR)".
    for (const model::Portfolio& p : portfolios) {
        w.raw(R"(<option value=")")
            .number(p.ID)
            .raw(R"(">)")
            .text(p.Name)
            .raw(" (")
            .text(p.BaseCurrency)
            .raw(")</option>");
    }
    w.raw(R"(</select></div>)"
          R"(<div class="mb-3"><label for="transaction-type" class="form-label">)"
          R"(Transaktionstyp</label>)"
          R"(<select class="form-select" id="transaction-type" name="type" required>)");
    // The dialogs in transaction_dialogs.cpp pass true here and have a ratio field to go with it;
    // this form has none.
    components::writeTransactionTypeOptions(w, false);
    // The symbol field is readonly and not disabled, because browsers leave disabled fields out of
    // the submitted form and the transaction would arrive without its stock. The amount accepts
    // steps of 0.001, so 0.125 passes and 0.1255 does not. The price starts at the current market
    // price and can be overwritten; the currency beside it is plain text and is not submitted. The
    // date is left blank here and is filled by the page script with the current UTC day.
    w.raw(
         R"(</select></div>)"
         R"(<div class="mb-3"><label for="transaction-stock" class="form-label">Wertpapier</label>)"
         R"(<input type="text" class="form-control" id="transaction-stock" name="stock")")
        .attr("value", meta.Symbol)
        .raw(R"( readonly><small class="form-hint">)")
        .text(meta.LongName)
        .raw(
            R"(</small></div>)"
            R"(<div class="mb-3"><label for="transaction-amount" class="form-label">Anzahl</label>)"
            R"(<input type="number" class="form-control" id="transaction-amount" name="amount" )"
            R"(step="0.001" min="0" required></div>)"
            R"(<div class="mb-3"><label for="transaction-price" class="form-label">)"
            R"(Preis pro Aktie</label><div class="input-group">)"
            R"(<input type="number" class="form-control" id="transaction-price" name="price" )"
            R"(step="0.01" min="0")")
        .attr("value", platform::defaultNumberText(meta.RegularMarketPrice))
        .raw(R"( required><span class="input-group-text">)")
        .text(meta.Currency)
        .raw(R"(</span></div></div>)"
             R"(<div class="mb-3"><label for="transaction-date" class="form-label">Datum</label>)"
             R"(<input type="date" class="form-control" id="transaction-date" name="date" )"
             R"(required></div>)"
             R"(<div class="mb-3"><label for="transaction-note" class="form-label">)"
             R"(Notiz (optional)</label>)"
             R"(<textarea class="form-control" id="transaction-note" name="note" rows="2" )"
             R"(placeholder="z.B. Grund für Kauf/Verkauf"></textarea></div>)"
             R"(</div>)");
    // The footer is written before the form is closed, so its buttons lie inside the form and can
    // submit it.
    components::modalFooter(w, "Zu Portfolio hinzufügen").raw("</form>");
    components::modalEnd(w);
}

// Both requests start together; each chart fails on its own, with its own paragraph, and the
// rest of the page stays usable. Outside data reaches the page only as text (textContent) or as
// chart values, never as markup.
constexpr html::Literal kScriptBody = R"JS(;
(function () {
  function twoDecimals(value) {
    return value ? Number(value).toFixed(2) : '';
  }

  // Prices and dividends are amounts in the security's trading currency.
  function withCurrency(value) {
    var text = twoDecimals(value);
    return text && stockCurrency ? text + ' ' + stockCurrency : text;
  }

  function showParagraph(id, message) {
    var el = document.getElementById(id);
    if (!el) return;
    var p = document.createElement('p');
    p.textContent = message;
    el.replaceChildren(p);
  }

  function fetchJSON(url) {
    return fetch(url).then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.json();
    });
  }

  function utcDay(ms) {
    return new Date(ms).toISOString().slice(0, 10);
  }

  function loadPriceChart() {
    fetchJSON('/api/yahoo?stock=' + encodeURIComponent(stockSymbol))
      .then(function (data) {
        console.log('Stock data received:', data);
        var results = data && data.chart ? data.chart.result : null;
        if (!Array.isArray(results) || results.length === 0) return;
        var result = results[0];
        var timestamps = result.timestamp;
        var closes = result.indicators.quote[0].close;
        if (!Array.isArray(timestamps) || !Array.isArray(closes)) {
          throw new Error('chart result without timestamp or close lists');
        }
        var labels = timestamps.map(function (t) { return utcDay(t * 1000); });
        var values = closes.map(function (c) {
          return c === null || c === undefined ? null : Math.round(c * 10000) / 10000;
        });
        var chart = new ApexCharts(document.getElementById('chart'), {
          chart: { type: 'area', height: 350, toolbar: { show: true } },
          dataLabels: { enabled: false },
          series: [{ name: 'Kurs', data: values }],
          xaxis: { type: 'datetime', categories: labels },
          yaxis: { labels: { formatter: twoDecimals } },
          tooltip: { x: { format: 'dd MMM yyyy' }, y: { formatter: withCurrency } }
        });
        chart.render();
      })
      .catch(function (error) {
        console.error('Error fetching stock data:', error);
        showParagraph('chart', 'Fehler beim Laden der Kursdaten.');
      });
  }

  function loadDividendChart() {
    fetchJSON('/api/yahoomaxdividends?stock=' + encodeURIComponent(stockSymbol))
      .then(function (data) {
        console.log('Dividend data received:', data);
        console.log('Data type:', typeof data);
        console.log('Data length:', data ? data.length : 0);
        if (!Array.isArray(data) || data.length === 0) {
          console.log('No dividend data available or data is empty', data);
          showParagraph('chart2', 'Keine Dividendendaten verfügbar für dieses Wertpapier.');
          return;
        }
        console.log('First dividend entry:', data[0]);
        var points = data.map(function (pair) {
          return { x: new Date(pair[0]), y: pair[1] };
        });
        console.log('Processed dividend data:', points);
        var chart = new ApexCharts(document.getElementById('chart2'), {
          chart: { type: 'bar', height: 350, toolbar: { show: true } },
          dataLabels: { enabled: false },
          series: [{ name: 'Dividende', data: points }],
          xaxis: { type: 'datetime', title: { text: 'Datum' } },
          yaxis: { title: { text: 'Dividende' }, labels: { formatter: twoDecimals } },
          tooltip: { x: { format: 'dd MMM yyyy' }, y: { formatter: withCurrency } }
        });
        chart.render();
      })
      .catch(function (error) {
        console.error('Error fetching dividend data:', error);
        showParagraph('chart2', 'Fehler beim Laden der Dividendendaten.');
      });
  }

  document.addEventListener('DOMContentLoaded', function () {
    var date = document.getElementById('transaction-date');
    if (date) date.value = utcDay(Date.now());
    loadPriceChart();
    loadDividendChart();
  });
})();
</script>)JS";

// The constants come first because the script body reads stockSymbol and stockCurrency. The body
// begins with the semicolon that ends the second constant and finishes with the closing script
// tag, so nothing may be written between the two parts. Both constants are declared at the top
// level, where a second declaration of the same name is an error, so a page can hold this script
// only once.
void writeScript(html::Writer& w, const model::StockMeta& meta) {
    // The symbol and the currency are the only values in the script: string literals that no
    // character of them can end, neither the string nor the script element.
    w.raw("<script>\nconst stockSymbol = ")
        .scriptString(meta.Symbol)
        .raw(";\nconst stockCurrency = ")
        .scriptString(meta.Currency)
        .raw(kScriptBody);
}

}  // namespace

html::Component StockDetailsContent(std::string stock, model::YahooChartResponse data,
                                    std::vector<model::Portfolio> portfolios,
                                    std::vector<model::Split> splits) {
    // The closure takes over all four values, since rendering may happen after the caller's
    // objects are gone. References taken inside it, such as the metadata below, point into these
    // captured values.
    return [stock = std::move(stock), data = std::move(data), portfolios = std::move(portfolios),
            splits = std::move(splits)](html::Writer& w) -> platform::Result<void> {
        // The empty metadata is static so that the reference below has something lasting to bind
        // to when there is no chart result. Both branches name existing objects, so the metadata
        // is not copied. In the empty case the page still renders, with blank fields.
        static const model::StockMeta kNoMeta{};
        const model::StockMeta& meta =
            data.Chart.Result.empty() ? kNoMeta : data.Chart.Result.front().Meta;
        writeHeader(w, meta);
        writeCards(w, meta);
        // The card takes a list of symbols with their splits, and this page passes a single entry.
        // If the chart data carries no symbol, the requested one stands in: with stock "ABC" and
        // an empty Symbol the entry is named "ABC". Without splits the whole card is left out.
        if (!splits.empty())
            writeSplitsCard(w, {{meta.Symbol.empty() ? stock : meta.Symbol, splits}});
        writeAddToPortfolioModal(w, meta, portfolios);
        // The script asks for its charts by the symbol in the metadata, the same one the header
        // and the form show, not by the requested spelling.
        writeScript(w, meta);
        return w.status();
    };
}

}  // namespace templates
