/*
 * Writes one constant script that gives the chart library its German defaults through a global
 * object. The assignment replaces the whole object, so defaults set earlier by another script are
 * lost. The defaultLocale value must match the name of an entry in locales, here 'de'.
 */
#include "internal/web/templates/components/chart_locale.h"

namespace components {

namespace {

// The library merges the global `Apex` object into the options of every chart it draws.
constexpr html::Literal kScript = R"JS(<script>
window.Apex = {
  chart: {
    defaultLocale: 'de',
    locales: [{
      name: 'de',
      options: {
        months: ['Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September', 'Oktober', 'November', 'Dezember'],
        shortMonths: ['Jan', 'Feb', 'Mär', 'Apr', 'Mai', 'Jun', 'Jul', 'Aug', 'Sep', 'Okt', 'Nov', 'Dez'],
        days: ['Sonntag', 'Montag', 'Dienstag', 'Mittwoch', 'Donnerstag', 'Freitag', 'Samstag'],
        shortDays: ['So', 'Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa'],
        toolbar: {
          exportToSVG: 'SVG speichern',
          exportToPNG: 'PNG speichern',
          exportToCSV: 'CSV speichern',
          menu: 'Menü',
          selection: 'Auswahl',
          selectionZoom: 'Auswahl vergrößern',
          zoomIn: 'Vergrößern',
          zoomOut: 'Verkleinern',
          pan: 'Verschieben',
          reset: 'Zoom zurücksetzen'
        }
      }
    }]
  },
  xaxis: {
    labels: {
      datetimeFormatter: { year: 'yyyy', month: "MMM 'yy", day: 'dd. MMM', hour: 'dd. MMM', minute: 'dd. MMM' }
    }
  }
};
</script>)JS";

}  // namespace

// Hours and minutes use the day format, so zooming in far repeats a label such as "05. Mär" and
// shows no time.
html::Writer& writeChartLocale(html::Writer& w) {
    return w.raw(kScript);
}

}  // namespace components
