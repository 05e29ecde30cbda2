/*
 * Checks which route a path is given and how a path is brought into canonical form. A pattern
 * ending in a slash takes everything below it, any other pattern takes only the identical path,
 * and the longest fitting pattern wins. The two steps are tested apart: match() gets its paths as
 * written, without cleanPath() before it.
 */
#include "internal/platform/router.h"

#include <gtest/gtest.h>

namespace {

// The handlers do nothing because only the chosen pattern is compared. "/portfolio" and
// "/portfolio/" are two separate routes, and "/" catches whatever no other pattern fits.
http::Router table() {
    std::vector<http::Route> routes;
    for (const char* p :
         {"/", "/details", "/api/yahoo", "/user/login", "/portfolio", "/portfolio/create",
          "/portfolio/transaction", "/portfolio/transaction/edit", "/portfolio/"})
        routes.push_back({p, [](const http::Request&, http::Response&) {}});
    return http::Router(std::move(routes));
}

}  // namespace

TEST(Router, ExactSubtreeAndLongestWins) {
    auto router = table();
    struct Case {
        const char* path;
        const char* pattern;
    };
    // "/portfolio/create/" does not fit the exact pattern "/portfolio/create", so it falls to the
    // subtree "/portfolio/"; "/details/x" has no such subtree and ends at "/".
    const Case cases[] = {
        {"/", "/"},
        {"/favicon.ico", "/"},
        {"/anything/at/all", "/"},
        {"/details", "/details"},
        {"/details/x", "/"},
        {"/user", "/"},
        {"/portfolio", "/portfolio"},
        {"/portfolio/42", "/portfolio/"},
        {"/portfolio/abc", "/portfolio/"},
        {"/portfolio/", "/portfolio/"},
        {"/portfolio/create", "/portfolio/create"},
        {"/portfolio/create/", "/portfolio/"},
        {"/portfolio/transaction/", "/portfolio/"},
        {"/portfolio/transaction/edit", "/portfolio/transaction/edit"},
        {"/api/yahoo/", "/"},
    };
    for (const auto& c : cases) {
        const http::Route* r = router.match(c.path);
        ASSERT_NE(r, nullptr) << c.path;
        EXPECT_EQ(r->pattern, c.pattern) << c.path;
    }
}

TEST(Router, CleansNonCanonicalPaths) {
    struct Case {
        const char* path;
        const char* clean;
    };
    // A ".." at the root stays at the root. A trailing slash is kept, but "/portfolio/7/." ends
    // without one.
    const Case cases[] = {
        {"/", "/"},
        {"", "/"},
        {"//portfolio", "/portfolio"},
        {"/portfolio//7", "/portfolio/7"},
        {"/portfolio/./7", "/portfolio/7"},
        {"/a/b/../c", "/a/c"},
        {"/..", "/"},
        {"/../portfolio/", "/portfolio/"},
        {"/portfolio/7/", "/portfolio/7/"},
        {"/portfolio/7/.", "/portfolio/7"},
    };
    for (const auto& c : cases) EXPECT_EQ(http::cleanPath(c.path), c.clean) << c.path;
}
