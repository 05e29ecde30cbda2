#pragma once
// Addresses of the browser-side assets (UI kit, chart library). They all come from one CDN whose
// base address is part of the configuration; tests point it at a local static server.
#include <string>
#include <string_view>

namespace web {

inline constexpr std::string_view kTablerCssPath =
    "/npm/@tabler/core@1.3.2/dist/css/tabler.min.css";
inline constexpr std::string_view kTablerJsPath = "/npm/@tabler/core@1.3.2/dist/js/tabler.min.js";
inline constexpr std::string_view kApexChartsPath = "/npm/apexcharts";

// The configured base address followed by `path` (which begins with "/").
std::string assetUrl(std::string_view path);

}  // namespace web
