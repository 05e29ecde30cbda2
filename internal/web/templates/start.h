#pragma once
// The start page content: a greeting card and, for a signed-in user, one card per portfolio
// whose figures a small script fills from "/api/portfolio-summary".
#include <cstdint>
#include <string>
#include <vector>

#include "internal/platform/html.h"

namespace templates {

// What a dashboard card shows from storage alone.
struct DashboardCard {
    std::uint64_t id = 0;
    std::string name;
    std::string currency;
    std::string description;
    std::uint64_t transactions = 0;
};

// `username` is the session's name, empty for a guest; without cards the page is the greeting
// card alone.
html::Component DashboardContent(std::string username, std::vector<DashboardCard> cards = {});

}  // namespace templates
