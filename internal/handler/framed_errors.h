#pragma once
// Error answers of the pages one reaches by a link (a portfolio after logout, an unknown symbol,
// another user's portfolio): a browser that asks for HTML gets them inside the page frame, with
// the same message and status and a way back; every other client gets the plain text as before.
#include "internal/app/context.h"
#include "internal/platform/http.h"

namespace handler {

// True when the request is a page visit of a browser: GET or HEAD with text/html accepted.
bool wantsPage(const http::Request& req);

// Turns a plain-text error answer to a page visit into the framed page; leaves any other answer.
void frameErrorAnswer(const app::Context& ctx, const http::Request& req, http::Response& res);

// A page handler whose error answers are framed, for the route table.
template <app::ContextHandler page>
void framed(const app::Context& ctx, const http::Request& req, http::Response& res) {
    page(ctx, req, res);
    frameErrorAnswer(ctx, req, res);
}

}  // namespace handler
