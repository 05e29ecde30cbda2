#pragma once
// Error answers of the pages one reaches by a link (a portfolio after logout, an unknown symbol,
// another user's portfolio): a browser that asks for HTML gets them inside the page frame, with
// the same message and status and a way back; every other client gets the plain text as before.
#include "internal/platform/http.h"

namespace handler {

// True when the request is a page visit of a browser: GET or HEAD with text/html accepted.
bool wantsPage(const http::Request& req);

// Wraps a page handler: a plain-text error answer it gives to a page visit is framed.
http::Handler framedErrors(http::Handler page);

}  // namespace handler
