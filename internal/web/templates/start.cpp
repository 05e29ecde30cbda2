/*
 * Renders the greeting and the portfolio cards in two stages. The server writes what DashboardCard
 * already holds, with a waiting text in place of the figures; in the browser the script then sends
 * one request per card and swaps that text for the figures or a message. The two stages meet only
 * in the attributes data-summary-id and data-summary-figures, which writeCard sets and the script
 * looks up.
 */
#include "internal/web/templates/start.h"

namespace templates {

namespace {

// Fills each card's figures from the summary route as text; a card whose figures cannot be had
// says so instead of waiting for ever.
constexpr html::Literal kCardsScript = R"JS(<script>
document.querySelectorAll('[data-summary-id]').forEach(function (card) {
  var slot = card.querySelector('[data-summary-figures]');
  function say(text) {
    var p = document.createElement('div');
    p.className = 'text-muted';
    p.textContent = text;
    slot.replaceChildren(p);
  }
  fetch('/api/portfolio-summary?id=' + encodeURIComponent(card.getAttribute('data-summary-id')))
    .then(function (r) { if (!r.ok) throw new Error(String(r.status)); return r.json(); })
    .then(function (data) {
      var figures = Array.isArray(data.figures) ? data.figures : [];
      if (!figures.length) { say('Keine Werte verfügbar'); return; }
      var items = figures.map(function (f) {
        var item = document.createElement('div');
        item.className = 'col';
        var label = document.createElement('div');
        label.className = 'text-muted small';
        label.textContent = f.label || '';
        var value = document.createElement('div');
        value.className = ('h3 mb-0 ' + (f.classes || '')).trim();
        value.setAttribute('data-summary-value', f.label || '');
        value.textContent = f.text || '';
        item.appendChild(label);
        item.appendChild(value);
        return item;
      });
      var row = document.createElement('div');
      row.className = 'row g-2';
      items.forEach(function (i) { row.appendChild(i); });
      slot.replaceChildren(row);
    })
    .catch(function () { say('Werte nicht verfügbar'); });
});
</script>)JS";

// The id is written twice: as data-summary-id, from which the script builds its request, and in
// the link to the portfolio. Renaming either data attribute here means changing the script's
// selectors too. Name, currency and description go through text(), only fixed markup through
// raw().
void writeCard(html::Writer& w, const DashboardCard& c) {
    w.raw(R"(<div class="col-12 col-md-6 col-xl-4"><div class="card h-100")")
        .attr("data-summary-id", std::to_string(c.id))
        .raw(R"(><div class="card-header"><h3 class="card-title"><a)")
        .href("/portfolio/" + std::to_string(c.id))
        .raw(">")
        .text(c.name)
        .raw(R"(</a></h3><div class="card-actions"><span class="badge bg-blue text-blue-fg">)")
        .text(c.currency)
        .raw(R"(</span></div></div><div class="card-body">)");
    // An empty description writes no paragraph at all, so it leaves no blank gap in the card.
    if (!c.description.empty()) w.raw(R"(<p class="text-muted">)").text(c.description).raw("</p>");
    // The transaction count stands outside the data-summary-figures element, so it stays visible
    // when the script replaces that element's children, even if the request fails.
    w.raw(R"(<div class="mb-2"><span class="text-muted">Transaktionen: </span><strong>)")
        .number(c.transactions)
        .raw(R"(</strong></div><div data-summary-figures><div class="text-muted">)"
             R"(Werte werden geladen …</div></div></div></div></div>)");
}

}  // namespace

html::Component DashboardContent(std::string username, std::vector<DashboardCard> cards) {
    // Name and cards are moved into the closure, which may be rendered after the caller's values
    // are gone.
    return [username = std::move(username),
            cards = std::move(cards)](html::Writer& w) -> platform::Result<void> {
        w.raw(R"(<div class="container-xl mt-4"><div class="card"><div class="card-header">)"
              R"(<div><h3 class="card-title">Willkommen, )")
            .text(username)
            .raw(R"(!</h3><p class="card-subtitle">Hier ist dein Dashboard.</p></div></div>)"
                 R"(<div class="card-body"><div id="chart"></div>)"
                 R"(<p class="text-muted">Hier können Sie Ihre Portfolio-Übersicht einsehen.</p>)"
                 R"(</div></div>)");
        // Without cards neither the row nor the script is written, so the page sends no summary
        // requests.
        if (!cards.empty()) {
            w.raw(R"(<div class="row row-cards mt-3" id="portfolio-cards">)");
            for (const DashboardCard& c : cards) writeCard(w, c);
            // The script must follow the cards: it runs its query as soon as it is parsed, without
            // waiting for the document to load, and would miss any card written after it.
            w.raw("</div>").raw(kCardsScript);
        }
        w.raw("</div>");
        return w.status();
    };
}

}  // namespace templates
