/*
 * Brings the server core up in a fixed sequence and takes it down so that nothing still running
 * loses what it reads. start() makes the session store, publishes the configuration, opens and
 * migrates the database, then builds the routes and binds the listener; a step that fails returns
 * its error and the later ones do not run. serve() and stop() only forward to the listener, so
 * they need a core that start() has returned. The database is reached both through the context and
 * through the global handler::DB, which is why the destructor has to clear the global too.
 */
#include "internal/app/application.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "internal/app/routes.h"
#include "internal/config/config.h"
#include "internal/db/database.h"
#include "internal/db/postgres.h"
#include "internal/handler/db.h"
#include "internal/platform/log.h"
#include "internal/platform/same_site.h"

namespace app {

namespace {

// mkdir -p with the given permission bits for every directory it creates.
platform::Result<void> makeDirectories(const std::string& path, mode_t mode) {
    // Creates each prefix that ends before a slash, then the whole path: for "a/b" that is "a" at
    // i = 1 and "a/b" at i = 3. Starting at 1 keeps the leading slash of an absolute path from
    // giving an empty name.
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return platform::fail(fmt::format("mkdir {}: {}", part, std::strerror(errno)));
    }
    // mkdir reports EEXIST for a plain file of that name as well, so this stat decides. An empty
    // path skips the loop and fails here.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return platform::fail(fmt::format("mkdir {}: not a directory", path));
    return {};
}

// Every route refuses a state-changing request from another site before its handler runs.
std::vector<http::Route> sameSiteRoutes(std::vector<http::Route> routes) {
    // The old handler is moved into the closure before the closure is assigned over it, so each
    // route keeps its own handler behind the check.
    for (auto& route : routes)
        route.handler = [handler = std::move(route.handler)](const http::Request& req,
                                                             http::Response& res) {
            if (http::comesFromOtherSite(req))
                return http::errorAnswer(
                    res, 403, "Diese Anfrage kam von einer anderen Website und wurde abgelehnt");
            handler(req, res);
        };
    return routes;
}

}  // namespace

// The context holds references to the two owned objects, which works because sessions_ and
// database_ are declared, and so initialised, before context_. The clock and the random source are
// borrowed and must outlive the core.
Application::Application(std::unique_ptr<session::Store> sessions,
                         std::unique_ptr<db::Database> database, const edition::Edition& edition,
                         const Options& options)
    : sessions_(std::move(sessions)),
      database_(std::move(database)),
      context_{.edition = edition,
               .database = *database_,
               .config = config::current(),
               .clock = *options.clock,
               .random = *options.random,
               .sessions = *sessions_} {}

Application::~Application() {
    // The listener's threads may still read the database until it is gone.
    listener_.reset();
    // Cleared before the database is destroyed, so that the global never points at a dead object.
    handler::DB = nullptr;
    database_.reset();
    // The configuration may point at the caller's clock, which need not outlive the core.
    config::publish({});
}

platform::Result<std::unique_ptr<Application>> Application::start(const edition::Edition& edition,
                                                                  const Settings& settings,
                                                                  const Options& options) {
    // The signing key exists before anything else: every request reads the store.
    auto sessions = session::makeStore(settings.sessionKey, settings.previousSessionKey,
                                       *options.clock, *options.random);
    if (!sessions) return std::unexpected(sessions.error());

    config::publish(config::Config{
        .quoteBaseUrl = settings.quoteBaseUrl,
        .rateBaseUrl = settings.rateBaseUrl,
        .fallbackRateBaseUrl = settings.fallbackRateBaseUrl,
        .assetBaseUrl = settings.assetBaseUrl,
        .clock = options.clock,
    });

    if (auto r = makeDirectories(options.dataDir, 0755); !r)
        return platform::wrap("failed to create data directory: ", r.error());

    platform::Result<std::unique_ptr<db::Database>> database;
    if (settings.databaseUrl.empty()) {
        std::string path = options.dataDir + "/portfolio.db";
        platform::logLine("Opening database at: {}", path);
        database = db::Database::open(path, edition.schema(), *options.clock);
    } else {
        platform::logLine("Opening database at: {}", db::describeConnection(settings.databaseUrl));
        database = db::Database::openPostgres(settings.databaseUrl, settings.databasePoolMax,
                                              edition.schema(), *options.clock);
    }
    if (!database) return std::unexpected(database.error());
    // The constructor is private, which rules out make_unique. From here on an early return
    // destroys the core, and its destructor resets handler::DB and the configuration.
    std::unique_ptr<Application> core(
        new Application(std::move(*sessions), std::move(*database), edition, options));
    handler::DB = core->database_.get();

    if (auto r = handler::DB->migrate(); !r)
        return platform::wrap("failed to migrate database: ", r.error());
    platform::logLine("Database migrations completed successfully");

    http::ServerLimits limits;
    limits.workerThreads = settings.workerThreads;
    limits.maxConnectionsPerAddress = settings.connectionsPerAddress;
    // The route closures refer to core->context_, whose address stays the same when the unique_ptr
    // is handed to the caller.
    core->listener_ = std::make_unique<http::Server>(
        http::Router(sameSiteRoutes(routeTable(core->context_))), limits);
    platform::logLine("Server läuft auf http://localhost:{}", options.port);
    if (auto bound = core->listener_->bind(options.host, options.port); !bound)
        return std::unexpected(bound.error());
    return core;
}

platform::Result<void> Application::serve() {
    return listener_->serve();
}

void Application::stop() {
    listener_->stop();
}

}  // namespace app
