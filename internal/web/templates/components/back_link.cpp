/*
 * Writes a link with a left arrow and the portfolio's name; the id 7 leads to "/portfolio/7", and
 * the name is passed as text, not as markup.
 */
#include "internal/web/templates/components/back_link.h"

#include <string>

#include "internal/web/templates/components/icons.h"

namespace components {

html::Writer& writeBackToPortfolio(html::Writer& w, std::uint64_t portfolioId,
                                   std::string_view portfolioName) {
    w.raw(R"(<div class="page-pretitle"><a class="text-reset")")
        .href("/portfolio/" + std::to_string(portfolioId))
        .raw(">");
    writeIcon(w, Icon::ArrowLeft, 16);
    return w.text(portfolioName).raw("</a></div>");
}

}  // namespace components
