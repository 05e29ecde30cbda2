#pragma once
// Figures of a rendered page, found by the data attributes the pages mark them with rather than
// by the UI kit's classes, which change with the look of a page and not with what it shows.
#include <map>
#include <string>
#include <string_view>

namespace testsupport {

// The element, from its start tag to its matching end tag, that first carries `attribute` (such
// as `data-position="AAPL"`) in `html`; empty when none does.
std::string_view elementWith(std::string_view html, std::string_view attribute);
// The text of the first element marked data-figure="name" (tags taken out, blanks collapsed),
// or "(none)" when no element is.
std::string figureText(std::string_view html, std::string_view name);
// The class attribute of that element ("" when it has none or is missing).
std::string figureClasses(std::string_view html, std::string_view name);
// The figures of the portfolio page's row of a position (its symbol as the page writes it,
// escaped), by their names: shares, average-cost, price, current-value, gain and gain-pct.
std::map<std::string, std::string> positionFigures(std::string_view html, std::string_view stock);
// Element text with the tags taken out, blanks collapsed and trailing blanks dropped.
std::string plainText(std::string_view html);

}  // namespace testsupport
