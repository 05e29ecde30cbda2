/*
 * Renders the performance page of one portfolio: a value chart with range buttons, key figures,
 * realised sales and dividends by year. PortfolioPerformanceContent turns each range into
 * formatted texts with rangeTexts, adds the benchmark's under prefixed keys, and uses the same
 * JSON twice: writeFigures prints the starting range from it, and chartData embeds it for the
 * script. A button press then only swaps texts and redraws the chart from the embedded data. The
 * keys of these texts, the data-range attributes and the script have to agree. The calculated
 * figures arrive finished; this code formats them.
 */
#include "internal/edition/full/templates/performance.h"

#include <fmt/format.h>

#include <cmath>

#include "internal/edition/full/templates/portfolio_detail.h"
#include "internal/platform/json.h"
#include "internal/platform/number_format.h"
#include "internal/platform/time.h"
#include "internal/web/templates/components/icons.h"
#include "internal/web/templates/components/layout.h"

namespace templates {

namespace {

namespace perf = service::performance;

// The script filters days by comparing these texts as strings, so the format has to sort by date;
// days and range starts both come from here.
std::string dayText(perf::Day day) {
    return platform::dateText(platform::civilFromDays(day));
}

// For reading, not for comparing: 7 March 2025 becomes "07.03.2025", which does not sort by date.
std::string germanDay(perf::Day day) {
    const auto d = platform::civilFromDays(day);
    return fmt::format("{:02}.{:02}.{:04}", d.day, d.month, d.year);
}

// Takes a fraction, so 0.05 is passed on as 5; figures already in percent must not go through
// here.
std::string percent(double fraction) {
    return platform::percentageText(fraction * 100);
}

// Gives an empty text for an empty list; otherwise the comma goes before each item but the first.
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// A rate is annual, hence "p. a."; without one the text names the reason, so that the reader sees
// why the cell has no number.
std::string moneyWeighted(const std::expected<double, perf::IrrFailure>& irr) {
    if (irr) return percent(*irr) + " p. a.";
    using Reason = perf::IrrFailure::Reason;
    switch (irr.error().reason) {
        case Reason::TooShort:
            return "n/a (alle Zahlungen an einem Tag)";
        case Reason::OneSigned:
            return "n/a (Geld floss nur in eine Richtung)";
        case Reason::NoRoot:
            return "n/a (kein Zinssatz erfüllt die Zahlungen)";
        // Several rates can balance the same payments; they are all listed rather than one picked,
        // so 0.05 and 0.8 appear side by side as two percentages.
        case Reason::SeveralRoots: {
            std::vector<std::string> roots;
            for (double r : irr.error().roots) roots.push_back(percent(r));
            return "n/a (mehrdeutig: " + joined(roots) + ")";
        }
    }
    return "n/a";
}

// The figures of one range as the page prints them; the script swaps them in unchanged.
json::Value rangeTexts(const perf::RangeFigures& r, const std::string& currency) {
    // These keys are a contract: writeFigures looks them up through kFigureRows, addBenchmarkTexts
    // copies five of them, and the script reads id, from, label and the figures by name. from is
    // in dayText's format because the script compares it with the days; label is for people.
    // maxDrawdown is a positive fraction shown as a loss: 0.2 goes to percent as -0.2, and zero is
    // passed as 0 because negating it would give -0.0.
    return json::Value{
        {"id", r.id},
        {"from", dayText(r.startDay)},
        {"label", germanDay(r.startDay) + " – " + germanDay(r.endDay)},
        {"gain", platform::moneyText(r.gain, currency)},
        {"gain_class", getColorClass(r.gain)},
        {"twr", r.timeWeighted ? percent(*r.timeWeighted) : "n/a (nichts gehalten)"},
        {"mwr", moneyWeighted(r.moneyWeighted)},
        {"drawdown", r.maxDrawdown > 0 ? percent(-r.maxDrawdown) : percent(0)},
    };
}

// The figures with what each means; the "?" beside a label leads to its explanation below the
// table, which a phone shows as well as a desktop (a tooltip alone would not be reachable there).
struct FigureRow {
    // Printed twice, in the table's first cell and as the term of the explanation below.
    html::Literal label;
    // Has to exist in rangeTexts, and with "b_" in front in addBenchmarkTexts, as the table looks
    // up both.
    html::Literal key;
    // The id of the explanation and the target of the "?" link, so it must be unique on the page.
    html::Literal anchor;
    // Written as raw markup into a title attribute as well as the text below; a double quote in it
    // would end the attribute early.
    html::Literal explanation;
};
constexpr FigureRow kFigureRows[] = {
    {"Wertzuwachs", "gain", "erklaerung-gewinn",
     "Endwert minus Anfangswert des Zeitraums, abzüglich der Käufe und zuzüglich der "
     "Verkaufserlöse "
     "und Dividenden darin: was das Depot im Zeitraum verdient hat."},
    {"Zeitgewichtete Rendite", "twr", "erklaerung-twr",
     "Die Wertentwicklung der Anlagen selbst: die Tagesrenditen aneinandergereiht, Ein- und "
     "Auszahlungen herausgerechnet. Sie hängt nicht davon ab, wann wie viel Geld angelegt wurde, "
     "und eignet sich daher zum Vergleich mit einem Index."},
    {"Geldgewichtete Rendite", "mwr", "erklaerung-mwr",
     "Der interne Zinsfuß, auf ein Jahr gerechnet: der Zinssatz, zu dem sich Ihre Ein- und "
     "Auszahlungen und der Endwert ausgleichen. Sie berücksichtigt, wann Sie wie viel Geld "
     "angelegt haben."},
    {"Maximaler Rückgang", "drawdown", "erklaerung-drawdown",
     "Der größte Verlust der zeitgewichteten Entwicklung von einem Höchststand bis zum folgenden "
     "Tiefpunkt im Zeitraum."},
};

// Needs at least one range, with year a valid index into ranges; the caller leaves the card out
// when there are none. The benchmark's keys are read only when its line exists.
void writeFigures(html::Writer& w, const json::Value& ranges, std::size_t year,
                  const BenchmarkChoice& benchmark) {
    const json::Value& chosen = ranges[year];  // the year, until a range button is pressed
    // Starts as the same object as chosen, but its column carries no data-range-figure, so a
    // button press leaves it standing as the fixed one-year comparison.
    const json::Value& yearly = ranges[year];
    const bool compared = benchmark.line.has_value();
    w.raw(R"(<div class="card"><div class="card-header"><h3 class="card-title">Kennzahlen</h3>)"
          R"(</div><div class="table-responsive"><table class="table table-vcenter card-table">)"
          R"(<thead><tr><th></th><th>Zeitraum <span data-range-label>)")
        .text(chosen["id"].get<std::string>())
        .raw("</span></th><th>1 Jahr</th>");
    if (compared) w.raw("<th>").text(benchmark.symbol).raw(" (gleicher Zeitraum)</th>");
    w.raw("</tr></thead><tbody>");
    for (const auto& row : kFigureRows) {
        const std::string key(row.key.view());
        // The second cell carries its key in data-range-figure, and the script replaces its text
        // with the chosen range's entry of that name.
        w.raw("<tr><td>")
            .raw(row.label)
            .raw(R"( <a class="text-muted small" href="#)")
            .raw(row.anchor)
            .raw(R"(" title=")")
            .raw(row.explanation)
            .raw(R"(" aria-label="Was bedeutet das?">?</a></td><td)")
            .attr("data-range-figure", key);
        // The script overwrites the whole class of the gain cells on a change of range, so any
        // other class put here would be lost after the first click.
        if (key == "gain") w.attr("class", chosen["gain_class"].get<std::string>());
        w.raw(">").text(chosen[key].get<std::string>()).raw("</td><td");
        if (key == "gain") w.attr("class", yearly["gain_class"].get<std::string>());
        w.raw(">").text(yearly[key].get<std::string>()).raw("</td>");
        if (compared) {
            // The prefix keeps the two columns apart in one object: "twr" is the portfolio's,
            // "b_twr" the benchmark's.
            const std::string bkey = "b_" + key;
            w.raw("<td").attr("data-range-figure", bkey);
            if (key == "gain") w.attr("class", chosen["b_gain_class"].get<std::string>());
            w.raw(">").text(chosen[bkey].get<std::string>()).raw("</td>");
        }
        w.raw("</tr>");
    }
    // This last row spans the full width, four columns with the benchmark's and three without; its
    // dates follow the chosen range as well.
    w.raw(R"(<tr><td class="text-muted small")")
        .attr("colspan", compared ? "4" : "3")
        .raw(R"(>Zeitraum: <span data-range-figure="label">)")
        .text(chosen["label"].get<std::string>())
        .raw("</span></td></tr></tbody></table></div>");
    w.raw(
        R"(<div class="card-body border-top"><h4>Was die Kennzahlen bedeuten</h4><dl class="mb-0">)");
    // A second pass over the same rows writes the targets of the "?" links, so links and
    // explanations cannot drift apart.
    for (const auto& row : kFigureRows)
        w.raw(R"(<dt id=")")
            .raw(row.anchor)
            .raw(R"(">)")
            .raw(row.label)
            .raw("</dt><dd class=\"text-muted\">")
            .raw(row.explanation)
            .raw("</dd>");
    w.raw(R"(<dt id="erklaerung-gesamtrendite">Warum anders als die Gesamtrendite?</dt>)"
          R"(<dd class="text-muted">Die Gesamtrendite des Dashboards setzt den gesamten Gewinn )"
          R"((unrealisiert, realisiert und Dividenden) ins Verhältnis zum heute investierten )"
          R"(Betrag, über die ganze Haltedauer und ohne Zeitbezug. Die Renditen hier gelten für )"
          R"(einen Zeitraum und rechnen Ein- und Auszahlungen heraus (zeitgewichtet) oder )"
          R"(gewichten sie nach ihrem Zeitpunkt (geldgewichtet, pro Jahr).</dd>)");
    if (compared)
        w.raw(R"(<dt>Vergleichslinie</dt><dd class="text-muted mb-0">Dieselben Ein- und )"
              R"(Auszahlungen an denselben Tagen in )")
            .text(benchmark.symbol)
            .raw(" angelegt, zum Tageskurs in die Basiswährung umgerechnet.</dd>");
    w.raw("</dl></div></div>");
}

// The benchmark's figures of a range, under the keys of the portfolio's with "b_" in front.
void addBenchmarkTexts(json::Value& texts, const perf::RangeFigures& r,
                       const std::string& currency) {
    // Formats all the texts and keeps the five that differ from the portfolio's; id, from and
    // label are the range's own and already in texts.
    json::Value b = rangeTexts(r, currency);
    texts["b_gain"] = b["gain"];
    texts["b_gain_class"] = b["gain_class"];
    texts["b_twr"] = b["twr"];
    texts["b_mwr"] = b["mwr"];
    texts["b_drawdown"] = b["drawdown"];
}

void writeBenchmarkForm(html::Writer& w, std::uint64_t portfolioId,
                        const BenchmarkChoice& benchmark) {
    w.raw(R"(<form method="POST" action="/portfolio/benchmark" class="row g-2 )"
          R"(align-items-end mb-3" id="benchmark-form"><input type="hidden" name="portfolio_id")")
        .attr("value", std::to_string(portfolioId))
        .raw(R"(><div class="col-12 col-sm"><label class="form-label" for="benchmark-symbol">)"
             R"(Vergleich mit</label><input class="form-control" id="benchmark-symbol" )"
             R"(name="benchmark" list="benchmark-options" maxlength="20" required)")
        .attr("value", benchmark.symbol)
        .raw(R"(><datalist id="benchmark-options">)");
    // Suggestions only: a datalist leaves the input free, so a symbol outside this list can be
    // typed too.
    for (const auto& [symbol, name] : kOfferedBenchmarks)
        w.raw("<option").attr("value", symbol).raw(">").text(name).raw("</option>");
    w.raw(R"(</datalist><div class="form-hint">Index oder beliebiges Symbol; die Suche oben )"
          R"(findet Symbole.</div></div><div class="col-12 col-sm-auto"><button type="submit" )"
          R"(class="btn btn-outline-primary w-100">Vergleichen</button></div></form>)");
}

// Sales are grouped by stock, each group closed by its sum. Neither the sums nor the grand total
// are added up here; they come with the data, as does the order of the rows.
void writeRealised(html::Writer& w, const perf::Performance& p, const std::string& currency) {
    w.raw(R"(<div class="card"><div class="card-header"><h3 class="card-title">Realisiert</h3>)"
          R"(</div><div class="table-responsive"><table class="table table-vcenter card-table">)"
          R"(<thead><tr><th>Wertpapier</th><th>Verkauft am</th><th>Anzahl</th><th>Erlös</th>)"
          R"(<th>Einstand</th><th>Realisiert</th></tr></thead><tbody>)");
    if (p.realised.empty())
        w.raw(
            R"(<tr><td colspan="6" class="text-center text-muted">Noch keine Verkäufe</td></tr>)");
    for (const auto& stock : p.realised) {
        for (const auto& sale : stock.sales) {
            w.raw("<tr><td>")
                .text(stock.stock)
                .raw("</td><td>")
                .text(germanDay(sale.day))
                .raw("</td><td>")
                .text(fmt::format("{:.4f}", sale.shares))
                .raw("</td><td>")
                .text(platform::moneyText(sale.proceeds, currency))
                .raw("</td><td>")
                .text(platform::moneyText(sale.cost, currency))
                .raw("</td><td")
                .attr("class", getColorClass(sale.realised))
                .raw(">")
                .text(platform::moneyText(sale.realised, currency))
                .raw("</td></tr>");
        }
        // Name, a gap of four columns and the sum make up the six columns of the header; a new
        // column has to widen this span, the footer's and the empty row's.
        w.raw(R"(<tr class="fw-bold"><td>)")
            .text(stock.stock)
            .raw(R"(</td><td colspan="4">Summe</td><td)")
            .attr("class", getColorClass(stock.total))
            .raw(">")
            .text(platform::moneyText(stock.total, currency))
            .raw("</td></tr>");
    }
    w.raw(R"(</tbody><tfoot><tr class="fw-bold"><td colspan="5">Gesamt</td><td)")
        .attr("class", getColorClass(p.realisedTotal))
        .raw(">")
        .text(platform::moneyText(p.realisedTotal, currency))
        .raw("</td></tr></tfoot></table></div></div>");
}

void writeDividends(html::Writer& w, const perf::Performance& p, const std::string& currency) {
    w.raw(R"(<div class="card"><div class="card-header">)"
          R"(<h3 class="card-title">Dividenden pro Jahr</h3></div>)"
          R"(<div class="table-responsive"><table class="table table-vcenter card-table">)"
          R"(<thead><tr><th>Jahr</th><th>Dividenden (netto)</th></tr></thead><tbody>)");
    if (p.dividends.empty())
        w.raw(
            R"(<tr><td colspan="2" class="text-center text-muted">Keine Transaktionen</td></tr>)");
    for (const auto& y : p.dividends) {
        w.raw("<tr><td>")
            .number(y.year)
            .raw("</td><td")
            .attr("class", getColorClass(y.amount))
            .raw(">")
            .text(platform::moneyText(y.amount, currency))
            .raw("</td></tr>");
    }
    w.raw("</tbody></table></div></div>");
}

// Each note stands alone, so several can appear together. The first four depend on the notes
// handed in by the caller, the last on the calculation itself.
void writeNotes(html::Writer& w, const perf::Performance& p, const PerformanceNotes& notes,
                const std::string& currency) {
    // The asterisk answers the one in the chart's title, which appears when this note or the next
    // one does.
    if (!notes.atTodaysRate.empty())
        w.raw(R"(<div class="small text-muted mt-2" data-note="todays-rate">* Tageskurse nicht )"
              R"(verfügbar für )")
            .text(joined(notes.atTodaysRate))
            .raw(": diese Werte sind mit dem aktuellen Kurs nach ")
            .text(currency)
            .raw(" umgerechnet.</div>");
    if (!notes.unconverted.empty())
        w.raw(R"(<div class="small text-muted mt-2" data-note="unconverted">* Kein Kurs )"
              R"(verfügbar für )")
            .text(joined(notes.unconverted))
            .raw(": diese Werte sind nicht umgerechnet.</div>");
    if (notes.monthlyBefore)
        w.raw(R"(<div class="small text-muted mt-2" data-note="monthly">Für die Zeit vor dem )"
              R"(letzten Jahr liegen nur Monatskurse vor (Gesamthistorie); „3J“, „5J“ und „Max“ )"
              R"(zeigen dort Monatswerte.</div>)");
    if (notes.benchmarkMissing)
        w.raw(R"(<div class="small text-muted mt-2" data-note="benchmark">Für das )"
              R"(Vergleichssymbol liegen keine Kurse vor; die Vergleichslinie fehlt.</div>)");
    if (!p.withoutCloses.empty())
        w.raw(R"(<div class="small text-muted mt-2" data-note="without-closes">Ohne Kursdaten, )"
              R"(daher zum Einstandswert bewertet: )")
            .text(joined(p.withoutCloses))
            .raw(".</div>");
}

// Draws the two lines from the data element and redraws them, with the figures of the range,
// when a range button is pressed; nothing is requested.
constexpr html::Literal kScript = R"JS(<script>
(function () {
  var data = JSON.parse(performanceDataText);
  var chartElement = document.getElementById('performance-chart');
  if (!chartElement || data.days.length === 0 || typeof ApexCharts === 'undefined') return;
  function money(v) { return v.toFixed(2) + ' ' + data.currency; }
  function seriesFrom(from) {
    var value = [], invested = [], benchmark = [];
    for (var i = 0; i < data.days.length; i++) {
      if (data.days[i] < from) continue;
      value.push({ x: data.days[i], y: data.value[i] });
      invested.push({ x: data.days[i], y: data.invested[i] });
      if (data.benchmark) benchmark.push({ x: data.days[i], y: data.benchmark.value[i] });
    }
    var out = [{ name: 'Wert', data: value }, { name: 'Investiert', data: invested }];
    if (data.benchmark) out.push({ name: 'Vergleich: ' + data.benchmark.symbol, data: benchmark });
    return out;
  }
  var year = data.ranges.filter(function (r) { return r.id === '1J'; })[0] || data.ranges[data.ranges.length - 1];
  var chart = new ApexCharts(chartElement, {
    chart: {
      type: 'line', height: 320, toolbar: { show: false }, animations: { enabled: false },
      defaultLocale: 'de',
      locales: [{ name: 'de', options: {
        months: ['Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September', 'Oktober', 'November', 'Dezember'],
        shortMonths: ['Jan', 'Feb', 'Mär', 'Apr', 'Mai', 'Jun', 'Jul', 'Aug', 'Sep', 'Okt', 'Nov', 'Dez'],
        days: ['Sonntag', 'Montag', 'Dienstag', 'Mittwoch', 'Donnerstag', 'Freitag', 'Samstag'],
        shortDays: ['So', 'Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa'] } }]
    },
    stroke: { width: 2, curve: 'straight' },
    dataLabels: { enabled: false },
    series: seriesFrom(year.from),
    xaxis: { type: 'datetime' },
    yaxis: { labels: { formatter: money } },
    tooltip: { x: { format: 'dd.MM.yyyy' }, y: { formatter: money } },
    legend: { position: 'top' }
  });
  chart.render();
  function choose(range) {
    chart.updateSeries(seriesFrom(range.from));
    document.querySelectorAll('[data-range]').forEach(function (b) {
      b.classList.toggle('active', b.getAttribute('data-range') === range.id);
      b.setAttribute('aria-pressed', b.getAttribute('data-range') === range.id ? 'true' : 'false');
    });
    document.querySelectorAll('[data-range-label]').forEach(function (e) { e.textContent = range.id; });
    document.querySelectorAll('[data-range-figure]').forEach(function (e) {
      var key = e.getAttribute('data-range-figure');
      e.textContent = range[key];
      if (key === 'gain') e.className = range.gain_class;
      if (key === 'b_gain') e.className = range.b_gain_class;
    });
  }
  document.querySelectorAll('[data-range]').forEach(function (button) {
    button.addEventListener('click', function () {
      var id = button.getAttribute('data-range');
      data.ranges.forEach(function (r) { if (r.id === id) choose(r); });
    });
  });
})();
</script>)JS";

// Builds the object the script parses. ranges holds the same texts the table was printed from, so
// a click on the starting range brings back what the page showed first.
json::Value chartData(const perf::Performance& p, const json::Value& ranges,
                      const std::string& currency, const BenchmarkChoice& benchmark) {
    // The three arrays run in step: entry i of each belongs to the same day, and the script reads
    // them by that shared index.
    json::Value days = json::Value::array(), value = json::Value::array(),
                invested = json::Value::array();
    for (const auto& point : p.series) {
        days.push_back(dayText(point.day));
        // Rounded to cents: 1234.567 becomes 123456.7, then 123457, then 1234.57.
        value.push_back(std::round(point.value * 100) / 100);
        invested.push_back(std::round(point.invested * 100) / 100);
    }
    json::Value out{{"currency", currency},
                    {"days", std::move(days)},
                    {"value", std::move(value)},
                    {"invested", std::move(invested)},
                    {"ranges", ranges}};
    if (benchmark.line) {
        // Only values are sent, without days. The script pairs value i with day i of the
        // portfolio, so the benchmark's series needs a point for each of those days, in the same
        // order.
        json::Value line = json::Value::array();
        for (const auto& point : benchmark.line->series)
            line.push_back(std::round(point.value * 100) / 100);
        // The key is absent without a benchmark, and the script takes its absence as the sign to
        // draw two lines instead of three.
        out["benchmark"] = json::Value{{"symbol", benchmark.symbol}, {"value", std::move(line)}};
    }
    return out;
}

}  // namespace

html::Component PortfolioPerformanceContent(model::Portfolio portfolio,
                                            service::performance::Performance performance,
                                            PerformanceNotes notes, BenchmarkChoice benchmark) {
    // The arguments are moved into the returned component, which then owns the data it prints and
    // can be rendered after the caller's objects are gone.
    return [portfolio = std::move(portfolio), p = std::move(performance), notes = std::move(notes),
            benchmark = std::move(benchmark)](html::Writer& w) -> platform::Result<void> {
        const std::string& currency = portfolio.BaseCurrency;
        json::Value ranges = json::Value::array();
        // Position of the "1J" range, which the table and the chart start with.
        std::size_t year = 0;
        for (std::size_t i = 0; i < p.ranges.size(); ++i) {
            json::Value texts = rangeTexts(p.ranges[i], currency);
            // Ranges are paired by position, not by id, so the benchmark's calculation has to list
            // the same ranges in the same order.
            if (benchmark.line && i < benchmark.line->ranges.size())
                addBenchmarkTexts(texts, benchmark.line->ranges[i], currency);
            // The script, the buttons and this line each test for the id "1J", so renaming it
            // means changing all three.
            if (p.ranges[i].id == "1J") year = i;
            ranges.push_back(std::move(texts));
        }
        // True when some value was converted at today's rate or not at all; the title's asterisk
        // points to the notes that say so.
        const bool marked = !notes.atTodaysRate.empty() || !notes.unconverted.empty();

        w.raw(R"(<div class="container-fluid mt-4"><div class="page-header">)"
              R"(<div class="row align-items-center g-2"><div class="col">)"
              R"(<h2 class="page-title">Wertentwicklung: )")
            .text(portfolio.Name)
            .raw(" (")
            .text(currency)
            .raw(R"()</h2></div><div class="col-auto ms-auto d-print-none">)"
                 R"(<a class="btn btn-outline-secondary")")
            .href("/portfolio/" + std::to_string(portfolio.ID))
            .raw(">");
        components::writeIcon(w, components::Icon::ArrowLeft);
        w.raw(
            R"(Zurück zum Portfolio</a></div></div></div>)"
            R"(<div class="row row-cards mt-3"><div class="col-12"><div class="card">)"
            R"(<div class="card-header flex-wrap gap-2"><h3 class="card-title">Wert und Einsatz)");
        if (marked) w.raw(" *");
        w.raw(
            R"(</h3><div class="card-actions btn-group flex-wrap" role="group" aria-label="Zeitraum">)");
        for (const auto& r : p.ranges) {
            const bool isYear = r.id == "1J";
            w.raw(R"(<button type="button" class="btn btn-sm btn-outline-primary)");
            if (isYear) w.raw(" active");
            w.raw(R"(")")
                .attr("data-range", r.id)
                .attr("aria-pressed", isYear ? "true" : "false")
                .raw(">")
                .text(r.id)
                .raw("</button>");
        }
        w.raw(R"(</div></div><div class="card-body">)");
        writeBenchmarkForm(w, portfolio.ID, benchmark);
        // Without the chart element the script returns at once, so no empty chart is drawn beside
        // the message.
        if (p.series.empty())
            w.raw(R"(<div class="text-center text-muted">Keine Kursdaten für das letzte Jahr )"
                  R"(vorhanden.</div>)");
        else
            w.raw(R"(<div id="performance-chart"></div>)");
        writeNotes(w, p, notes, currency);
        w.raw("</div></div></div>");
        // writeFigures indexes into ranges, so it must not run on an empty list.
        if (!p.ranges.empty()) {
            w.raw(R"(<div class="col-12">)");
            writeFigures(w, ranges, year, benchmark);
            w.raw("</div>");
        }
        w.raw(R"(<div class="col-lg-8">)");
        writeRealised(w, p, currency);
        w.raw(R"(</div><div class="col-lg-4">)");
        writeDividends(w, p, currency);
        w.raw("</div></div>");
        // The JSON is written as a script string and parsed by kScript, which reads this constant
        // by name; it has to be declared first.
        w.raw(R"(<script>const performanceDataText = )")
            .scriptString(json::write(chartData(p, ranges, currency, benchmark)))
            .raw(";</script>");
        w.raw(kScript);
        return w.raw("</div>").status();
    };
}

html::Component PortfolioPerformance(bool authenticated, std::string username,
                                     model::Portfolio portfolio,
                                     std::vector<model::Portfolio> portfolios,
                                     service::performance::Performance performance,
                                     PerformanceNotes notes, BenchmarkChoice benchmark) {
    // Built while portfolio still has its name; the next statement moves it away.
    std::string title = "Wertentwicklung: " + portfolio.Name;
    auto content = PortfolioPerformanceContent(std::move(portfolio), std::move(performance),
                                               std::move(notes), std::move(benchmark));
    return components::PageLayout(authenticated, std::move(username), std::move(title),
                                  std::move(content), std::move(portfolios));
}

}  // namespace templates
