#pragma once
// Cross-site requests that would change something. The session cookie is SameSite=Lax, which
// keeps it off another site's form posts in current browsers; older browsers send it anyway, and
// a page on a sibling subdomain counts as the same site to the cookie. The browser names where
// a request comes from in Origin (or, without it, Referer), so a state-changing request whose
// origin is another host than the one it was sent to is refused.
#include "internal/platform/http.h"

namespace http {

// GET, HEAD and OPTIONS change nothing and are never refused; a request naming neither Origin
// nor Referer (a program, a privacy setting) is left to the cookie rule. An Origin of "null" or
// a Referer that names no host count as another site.
bool comesFromOtherSite(const Request& req);

}  // namespace http
