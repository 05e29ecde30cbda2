#pragma once
// The "Wertpapiere" page: every security the user holds or once held, across their portfolios,
// each with a link to its stock page and to the portfolios it was traded in.
#include <cstdint>
#include <string>
#include <vector>

#include "internal/model/portfolio.h"
#include "internal/platform/html.h"
#include "internal/platform/time.h"

namespace templates {

struct SecurityRow {
    std::string stock;
    // The portfolios with transactions of it, in the user's portfolio order.
    std::vector<const model::Portfolio*> portfolios;
    std::uint64_t transactions = 0;
    platform::Time first;
    platform::Time last;
};

// One row per symbol (exact spelling) of the portfolios' activities, ordered by symbol. The rows
// point into `portfolios`, which must outlive them.
std::vector<SecurityRow> securitiesOf(const std::vector<model::Portfolio>& portfolios);

// `portfolios` with their activities loaded.
html::Component Securities(bool authenticated, std::string username,
                           std::vector<model::Portfolio> portfolios);

}  // namespace templates
