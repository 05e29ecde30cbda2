#pragma once
// What a request may reach: the program's edition, its database, its configuration, its clock,
// its random source and its session store. The server core builds one context at start, before the
// listener opens, and every route is a closure over it; nothing in it changes while the core
// serves.
#include <string>

#include "internal/platform/crypto.h"
#include "internal/platform/http.h"

namespace config {
struct Config;
}
namespace db {
class Database;
}
namespace edition {
struct Edition;
}
namespace platform {
class Clock;
}
namespace session {
class Store;
}

namespace app {

struct Context {
    const edition::Edition& edition;
    db::Database& database;
    const config::Config& config;
    const platform::Clock& clock;
    // The secure random source of the password hashes' salts.
    const crypto::RandomSource& random;
    // Signs and verifies the visitors' cookies under the key drawn (or set) at start.
    const session::Store& sessions;
};

// An HTTP handler as the route table holds it: every handler is given the context.
using ContextHandler = void (*)(const Context& ctx, const http::Request& req, http::Response& res);

struct ContextRoute {
    std::string pattern;
    ContextHandler handler;
    std::string tooLargeText = {};  // see http::Route
    // A form post that stores: an identical one of the same session within 10 s is answered as
    // the first was (handler/repeat_post.h).
    bool answeredOnce = false;
};

}  // namespace app
