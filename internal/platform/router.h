#pragma once
// Path-pattern routing: a pattern without a trailing "/" matches exactly that path; a pattern
// ending in "/" claims its whole subtree; of several matches the longest pattern wins. Only the
// path takes part, never the method, query or host.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/http.h"

namespace http {

struct Route {
    std::string pattern;
    Handler handler;
    // The plain-text answer to a request for this route refused for its size; none when empty.
    std::string tooLargeText = {};
};

class Router {
  public:
    explicit Router(std::vector<Route> routes);

    // The route for a canonical path, or none.
    const Route* match(std::string_view path) const;
    // Answers the request: a 301 to the cleaned path when the path is not canonical, else the
    // matching handler (a 404 answer when nothing matches, which a "/" route prevents).
    void dispatch(const Request& req, Response& res) const;

  private:
    std::vector<Route> routes_;
};

// The canonical form of a path: one leading "/", no empty, "." or ".." segments, a trailing
// "/" kept when the path had one.
std::string cleanPath(std::string_view path);

}  // namespace http
