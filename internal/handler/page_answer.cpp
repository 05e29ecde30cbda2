#include "internal/handler/page_answer.h"

#include <fmt/core.h>

#include <cstdio>

namespace handler {

void answerPage(http::Response& res, const html::Component& page) {
    auto rendered = html::renderToString(page);
    if (!rendered) {
        fmt::print("Error rendering page: {}\n", rendered.error().message);
        std::fflush(stdout);
        http::errorAnswer(res, 500, kRenderFailedMessage);
        return;
    }
    http::htmlAnswer(res, std::move(*rendered));
}

}  // namespace handler
