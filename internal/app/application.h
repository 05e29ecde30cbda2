#pragma once
// The server core: the start-up steps, the context and the listener, with the edition, the
// port, the data directory, the clock and the random source as parameters so that tests run either
// program on ephemeral loopback ports in parallel.
#include <memory>
#include <string>

#include "internal/app/context.h"
#include "internal/app/settings.h"
#include "internal/db/database.h"
#include "internal/edition/edition.h"
#include "internal/platform/http_server.h"
#include "internal/platform/result.h"
#include "internal/platform/time.h"
#include "internal/session/session.h"

namespace app {

struct Options {
    int port = 8080;
    std::string host = "0.0.0.0";
    std::string dataDir = "data";
    const platform::Clock* clock = &platform::systemClock();
    const crypto::RandomSource* random = &crypto::systemRandom();
};

class Application {
  public:
    // Builds the session store from the settings' keys (a bad key stops the start before
    // anything else), publishes the configuration built from the settings and the clock, then
    // runs the start-up steps of `edition`'s program up to and including binding the listener,
    // printing the start-up lines. The error text is the message with which the process stops.
    static platform::Result<std::unique_ptr<Application>> start(const edition::Edition& edition,
                                                                const Settings& settings,
                                                                const Options& options);
    ~Application();

    int port() const { return listener_->port(); }
    // Serves until stop(); returns once the requests in flight have finished.
    platform::Result<void> serve();
    void stop();
    http::Server& listener() { return *listener_; }
    // What every route is given; valid while the core exists.
    const Context& context() const { return context_; }

  private:
    Application(std::unique_ptr<session::Store> sessions, std::unique_ptr<db::Database> database,
                const edition::Edition& edition, const Options& options);
    std::unique_ptr<session::Store> sessions_;
    std::unique_ptr<db::Database> database_;
    Context context_;
    std::unique_ptr<http::Server> listener_;
};

}  // namespace app
