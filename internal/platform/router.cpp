/*
 * Sends each request to the handler whose pattern fits its path. The constructor orders the routes
 * once, and match relies on that order to stop at the first hit. dispatch compares the path with
 * its cleanPath form first and redirects when they differ, so handlers are reached by canonical
 * paths only.
 */
#include "internal/platform/router.h"

#include <algorithm>

#include "internal/platform/html.h"

namespace http {

namespace {

bool matches(std::string_view pattern, std::string_view path) {
    // "/a/" takes "/a/" and "/a/x" but not "/a", which needs a route of its own.
    if (!pattern.empty() && pattern.back() == '/') return path.starts_with(pattern);
    return path == pattern;
}

}  // namespace

std::string cleanPath(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t slash = path.find('/', i);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view seg = path.substr(i, slash - i);
        if (seg == "..") {
            // A ".." at the root has nothing to remove and is dropped: "/../a//b/../c/" becomes
            // "/a/c/".
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        i = slash + 1;
    }
    std::string out = "/";
    for (std::size_t k = 0; k < segments.size(); ++k) {
        if (k) out.push_back('/');
        out.append(segments[k]);
    }
    if (out.size() > 1 && !path.empty() && path.back() == '/') out.push_back('/');
    return out;
}

Router::Router(std::vector<Route> routes) : routes_(std::move(routes)) {
    // Longest pattern first, so the first match is the winner.
    std::stable_sort(routes_.begin(), routes_.end(), [](const Route& a, const Route& b) {
        // Patterns of equal length keep the order they were given in, so the first of two
        // duplicates wins.
        return a.pattern.size() > b.pattern.size();
    });
}

const Route* Router::match(std::string_view path) const {
    for (const auto& r : routes_)
        if (matches(r.pattern, path)) return &r;
    return nullptr;
}

void Router::dispatch(const Request& req, Response& res) const {
    std::string clean = cleanPath(req.path);
    if (clean != req.path) {
        std::string location = encodePath(clean);
        // The query comes from the raw target, and substr keeps its "?".
        if (auto q = req.target.find('?'); q != std::string::npos)
            location += encodeRawQuery(std::string_view(req.target).substr(q));
        res.status = 301;
        res.setHeader("Location", location);
        if (req.method == "GET" || req.method == "HEAD")
            res.setBody("<a href=\"" + html::escape(location) + "\">Moved Permanently</a>.\n\n",
                        "text/html; charset=utf-8");
        return;
    }
    if (const Route* r = match(req.path)) {
        r->handler(req, res);
        return;
    }
    errorAnswer(res, 404, "404 page not found");
}

}  // namespace http
