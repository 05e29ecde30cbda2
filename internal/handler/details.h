#pragma once
// The stock details page at "/details?stock=": no login needed, a guest sees it with an empty
// portfolio selection.
#include "internal/app/context.h"
#include "internal/platform/http.h"

namespace handler {

// The answer for a chart without any result, which the quote service may send with status 200.
inline constexpr std::string_view kNoChartDataMessage =
    "Keine Kursdaten für dieses Wertpapier gefunden";

// Any method. Fetches the symbol's one-year chart and streams the page into the response.
void DetailsHandler(const app::Context& ctx, const http::Request& req, http::Response& res);

}  // namespace handler
