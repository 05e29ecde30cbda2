/*
 * Touches the response only after renderToString has returned, so either the page or the error
 * text is set whole and the two never mix.
 */
#include "internal/handler/page_answer.h"

#include "internal/platform/log.h"

namespace handler {

void answerPage(http::Response& res, const html::Component& page) {
    auto rendered = html::renderToString(page);
    if (!rendered) {
        platform::logLine("Error rendering page: {}", rendered.error().message);
        http::errorAnswer(res, http::kStatusInternalServerError, kRenderFailedMessage);
        return;
    }
    http::htmlAnswer(res, std::move(*rendered));
}

}  // namespace handler
