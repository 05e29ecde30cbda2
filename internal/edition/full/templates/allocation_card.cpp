/*
 * Writes a card with a donut chart and a button per view of the holdings. The server puts the
 * labels, values and colours of the views into one JSON element; the script after it parses that
 * element, draws the first view and, on a click, destroys the chart and builds another from the
 * view whose id the button carries. The element ids are fixed, so a page can hold only one such
 * card. sliceColours supplies the colours, as many as a view has slices.
 */
#include "internal/edition/full/templates/allocation_card.h"

#include <fmt/format.h>

#include <cmath>

#include "internal/platform/json.h"

namespace templates {

namespace {

// Draws the first view, and another when its button is pressed; the legend names each slice
// with its share.
constexpr html::Literal kScript = R"JS(<script>
(function () {
  var target = document.getElementById('allocationChart');
  var source = document.getElementById('allocation-data');
  if (!target || !source || typeof ApexCharts === 'undefined') return;
  var data = JSON.parse(source.textContent);
  function percent(v) { return v.toFixed(1).replace('.', ',') + ' %'; }
  function options(view) {
    return {
      chart: { type: 'donut', height: 320, animations: { enabled: false } },
      series: view.values,
      labels: view.labels,
      colors: view.colors,
      dataLabels: { enabled: true, formatter: function (v) { return percent(v); } },
      legend: {
        position: 'bottom',
        formatter: function (name, opts) { return name + ' (' + percent(opts.w.globals.seriesPercent[opts.seriesIndex][0]) + ')'; }
      },
      tooltip: { y: { formatter: function (v) { return v.toFixed(2) + ' ' + data.currency; } } }
    };
  }
  var chart = new ApexCharts(target, options(data.views[0]));
  chart.render();
  document.querySelectorAll('[data-allocation-view]').forEach(function (button) {
    button.addEventListener('click', function () {
      var id = button.getAttribute('data-allocation-view');
      var view = data.views.filter(function (v) { return v.id === id; })[0];
      if (!view) return;
      document.querySelectorAll('[data-allocation-view]').forEach(function (b) {
        var on = b === button;
        b.classList.toggle('active', on);
        b.setAttribute('aria-pressed', on ? 'true' : 'false');
      });
      chart.destroy();
      chart = new ApexCharts(target, options(view));
      chart.render();
    });
  });
})();
</script>)JS";

// Slice i takes entry i, so the order here is the order on the donut; the generated hues start
// after the last entry.
constexpr const char* kKitColours[] = {"#066fd1", "#2fb344", "#f76707", "#d63939", "#ae3ec9",
                                       "#17a2b8", "#f59f00", "#74b816", "#4263eb", "#d6336c"};

}  // namespace

std::vector<std::string> sliceColours(std::size_t count) {
    std::vector<std::string> out;
    out.reserve(count);
    constexpr std::size_t kKit = std::size(kKitColours);
    for (std::size_t i = 0; i < count; ++i) {
        if (i < kKit) {
            out.emplace_back(kKitColours[i]);
            continue;
        }
        // Hues by the golden angle from a start between the kit's, lightness alternating.
        const double hue = std::fmod(17.0 + double(i - kKit) * 137.50776, 360.0);
        // The eleventh slice (i = 10) gets hsl(17, 65%, 45%), the twelfth 17 + 137.50776 =
        // 154.50776, printed as hsl(155, 65%, 60%), and the fourteenth 429.52328 - 360, printed as
        // hue 70.
        out.push_back(fmt::format("hsl({:.0f}, 65%, {}%)", hue, (i - kKit) % 2 == 0 ? 45 : 60));
    }
    return out;
}

html::Writer& writeAllocationViews(html::Writer& w,
                                   const std::vector<service::allocation::View>& views,
                                   const std::string& currency) {
    w.raw(R"(<div class="card mt-3"><div class="card-header"><h3 class="card-title">)"
          R"(Allokation</h3></div><div class="card-body">)");
    // The first view alone decides whether there is anything to draw; this branch closes the
    // card's open elements itself and leaves out data and script.
    if (views.empty() || views.front().slices.empty()) {
        w.raw(R"(<div class="text-center text-muted">Keine offenen Positionen</div></div></div>)");
        return w;
    }
    w.raw(R"(<div class="btn-group w-100 mb-2 flex-wrap" role="group" aria-label="Ansicht">)");
    json::Value list = json::Value::array();
    for (std::size_t i = 0; i < views.size(); ++i) {
        const auto& v = views[i];
        // Button 0 starts out active because the script draws views[0] on load.
        w.raw(R"(<button type="button")")
            .attr("class", i == 0 ? "btn btn-sm btn-outline-secondary active"
                                  : "btn btn-sm btn-outline-secondary")
            .attr("data-allocation-view", v.id)
            .attr("aria-pressed", i == 0 ? "true" : "false")
            .raw(">")
            .text(v.title)
            .raw("</button>");
        // Three parallel arrays, as the chart pairs label, value and colour by index.
        json::Value labels = json::Value::array(), values = json::Value::array(),
                    colours = json::Value::array();
        for (const auto& s : v.slices) {
            labels.push_back(s.label);
            values.push_back(s.value);
        }
        // Colours go by position, so switching views reuses the same sequence from its start.
        for (auto& c : sliceColours(v.slices.size())) colours.push_back(std::move(c));
        list.push_back(
            json::Value{{"id", v.id}, {"labels", labels}, {"values", values}, {"colors", colours}});
    }
    // The script runs as soon as the browser reaches it, so the chart's div and the data element
    // have to precede it.
    w.raw(R"(</div><div id="allocationChart"></div><script type="application/json" )"
          R"(id="allocation-data">)")
        .jsonData(json::write(json::Value{{"currency", currency}, {"views", list}}))
        .raw("</script>")
        .raw(kScript)
        .raw("</div></div>");
    return w;
}

}  // namespace templates
