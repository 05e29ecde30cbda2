#pragma once
// The start page content: a greeting card.
#include <string>

#include "internal/platform/html.h"

namespace templates {

// `username` is the session's name, empty for a guest.
html::Component DashboardContent(std::string username);

}  // namespace templates
