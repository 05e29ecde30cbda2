#pragma once
// The bytes of the embedded browser assets, as the build fetched them (assets/assets.cmake).
#include <string_view>

namespace web {

std::string_view embeddedTablerCss();
std::string_view embeddedTablerJs();
std::string_view embeddedApexChartsJs();

}  // namespace web
