#pragma once
// An error answer as a page: the message of the plain-text answer, framed like every other page,
// with a way back. Shown when a browser reached the failing page by a link.
#include <string>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/platform/html.h"

namespace templates {

// `message` is the plain-text answer's message, shown as it is.
html::Component ErrorContent(bool authenticated, int status, std::string message);

html::Component ErrorPage(bool authenticated, std::string username, int status, std::string message,
                          std::vector<model::Portfolio> portfolios);

}  // namespace templates
