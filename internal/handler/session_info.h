#pragma once
#include <optional>
#include <string>

#include "internal/platform/http.h"
#include "internal/platform/result.h"

namespace handler {

// What a handler knows of the visitor: the guest values (false, "") on any failure, with the
// error set when the cookie could not be read.
struct SessionInfo {
    bool authenticated = false;
    std::string username;
    std::optional<platform::Error> error;
};

SessionInfo getSessionInfo(const http::Request& req);

}  // namespace handler
