/*
 * Finds marked elements in a page's text and reduces them to what a reader would see, using string
 * searches and regular expressions instead of an HTML parser. The figure functions turn a name
 * into a data attribute and leave the search to elementWith. For a position the row is cut out
 * first, so figures of the same name elsewhere on the page do not count.
 */
#include "page_figures.h"

#include <regex>

namespace testsupport {

// The result is a view into `html` and is valid only as long as that text is.
std::string_view elementWith(std::string_view html, std::string_view attribute) {
    const auto at = html.find(attribute);
    if (at == std::string_view::npos) return {};
    const auto start = html.rfind('<', at);
    if (start == std::string_view::npos) return {};
    const auto nameEnd = html.find_first_of(" \t\n>", start);
    const std::string name(html.substr(start + 1, nameEnd - start - 1));
    const std::string open = "<" + name, close = "</" + name + ">";
    // Counts the nested elements of the same name up to the one that closes this one.
    int depth = 0;
    for (auto i = start; i < html.size();) {
        const auto next = html.find('<', i);
        if (next == std::string_view::npos) break;
        const auto rest = html.substr(next);
        // The element's own start tag is the first one counted, so a div holding one other div
        // goes 1, 2, 1, 0 and ends at the 0. The character after the name must end it, or "<abbr"
        // would count as an "<a".
        if (rest.starts_with(close)) {
            if (--depth == 0) return html.substr(start, next + close.size() - start);
        } else if (rest.starts_with(open) && rest.size() > open.size() &&
                   std::string_view(" \t\n>").find(rest[open.size()]) != std::string_view::npos) {
            ++depth;
        }
        i = next + 1;
    }
    // Reached when no end tag matches, as with an input element, which has none.
    return {};
}

std::string plainText(std::string_view html) {
    // Tags leave no blank behind, so "<b>1</b><i>2</i>" reads "12". Entities stay as the page
    // wrote them.
    std::string text = std::regex_replace(std::string(html), std::regex("<[^>]*>"), "");
    text = std::regex_replace(text, std::regex("\\s+"), " ");
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string figureText(std::string_view html, std::string_view name) {
    const auto element = elementWith(html, "data-figure=\"" + std::string(name) + "\"");
    if (element.empty()) return "(none)";
    return plainText(element);
}

std::string figureClasses(std::string_view html, std::string_view name) {
    const auto element = elementWith(html, "data-figure=\"" + std::string(name) + "\"");
    const auto startTag = element.substr(0, element.find('>'));
    const auto at = startTag.find(" class=\"");
    if (at == std::string_view::npos) return "";
    // 8 is the length of the searched text, from its leading blank to the opening quote.
    const auto from = at + 8;
    return std::string(startTag.substr(from, startTag.find('"', from) - from));
}

std::map<std::string, std::string> positionFigures(std::string_view html, std::string_view stock) {
    // If the row is missing, the map still has all its names, each with "(none)".
    const auto row = elementWith(html, "data-position=\"" + std::string(stock) + "\"");
    std::map<std::string, std::string> figures;
    for (const char* name :
         {"shares", "average-cost", "price", "current-value", "gain", "gain-pct"})
        figures[name] = figureText(row, name);
    return figures;
}

}  // namespace testsupport
