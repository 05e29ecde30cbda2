#pragma once
// A form sent twice (a double click on "Speichern" while the quote service is slow) must not
// store twice. An identical post of the same session within 10 s of the first is answered as
// the first was, without running its handler again; one that arrives while the first is still
// being answered waits for that answer.
#include <functional>

#include "internal/platform/http.h"
#include "internal/platform/time.h"

namespace handler {

// Runs `handle` for the post, or answers it as the identical earlier one was. Posts without a
// session cookie and streamed answers are never repeated.
void answerRepeatOnce(const platform::Clock& clock, const http::Request& req, http::Response& res,
                      const std::function<void(http::Response&)>& handle);

}  // namespace handler
