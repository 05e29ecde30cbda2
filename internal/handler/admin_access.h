#pragma once
#include "internal/platform/http.h"

namespace handler {

// The checks of every cache administration route, in their order: the exact method (else 405
// with `methodMessage`), then a signed-in session (else 401; an unreadable session counts as
// none). Returns false when a refusal has been written.
bool admitCacheAdministration(const http::Request& req, http::Response& res, const char* method,
                              const char* methodMessage);

}  // namespace handler
