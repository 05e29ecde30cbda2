#pragma once
#include "internal/app/context.h"
#include "internal/platform/http.h"

#include <string>
#include <string_view>

namespace handler {

// Every instance keeps its own rate cache; behind a balancer, the cache administration answers
// name the instance they come from in this header, as host and process id ("web1/4711").
inline constexpr std::string_view kInstanceHeader = "X-Quillmere-Instance";
const std::string& instanceName();

// The checks of every cache administration route, in their order: the exact method (else 405
// with `methodMessage`), then a signed-in session (else 401; an unreadable session counts as
// none). Returns false when a refusal has been written. Every answer carries kInstanceHeader.
bool admitCacheAdministration(const app::Context& ctx, const http::Request& req,
                              http::Response& res, const char* method, const char* methodMessage);

}  // namespace handler
