#pragma once
// The server core: the start-up steps and the listener, with the port, the data directory and
// the clock as parameters so that tests run it on ephemeral loopback ports in parallel.
#include <memory>
#include <string>

#include "internal/app/settings.h"
#include "internal/platform/http_server.h"
#include "internal/platform/result.h"
#include "internal/platform/time.h"

namespace app {

struct Options {
    int port = 8080;
    std::string host = "0.0.0.0";
    std::string dataDir = "data";
    const platform::Clock* clock = &platform::systemClock();
};

class Server {
  public:
    // Publishes the configuration built from the settings and the clock, then runs the start-up
    // steps up to and including binding the listener, printing the start-up lines. The error
    // text is the message with which the process stops.
    static platform::Result<std::unique_ptr<Server>> start(const Settings& settings,
                                                           const Options& options);
    ~Server();

    int port() const { return listener_->port(); }
    // Serves until stop(); returns once the requests in flight have finished.
    platform::Result<void> serve();
    void stop();
    http::Server& listener() { return *listener_; }

  private:
    explicit Server(std::unique_ptr<http::Server> listener);
    std::unique_ptr<http::Server> listener_;
};

}  // namespace app
