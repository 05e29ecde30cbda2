#pragma once
// Drives one server connection the way a client on a socket would: the client's bytes go in
// through one end of a socket pair, the client then shuts its side for writing, and whatever
// the server wrote until it closed comes back.
#include <string>
#include <string_view>

#include "internal/platform/http_connection.h"
#include "internal/platform/router.h"

namespace fuzzing {

std::string exchange(const http::Router& router, std::string_view clientBytes,
                     const http::ServerLimits& limits = {});

// One answer as the server wrote it.
struct Answer {
    int status = 0;
    std::string head;  // status line and header fields
    std::string body;  // de-chunked when the answer was chunked
};

// The first answer in what a server wrote; nothing when there is none. Aborts (a finding) when
// the bytes are not a well-formed answer.
bool firstAnswer(std::string_view written, bool headRequest, Answer& out);

}  // namespace fuzzing
