#pragma once
// The HTTP/1.1 listener: one event loop holds every connection between and while reading
// requests, and a pool of worker threads runs the handlers, so that requests waiting on slow
// outside services never hold up other visitors and an idle visitor costs no thread.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "internal/platform/http_connection.h"
#include "internal/platform/result.h"
#include "internal/platform/router.h"

namespace http {

class Server {
  public:
    Server(Router router, ServerLimits limits = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds host:port (port 0 picks a free port); the error text names the failed step.
    platform::Result<int> bind(const std::string& host, int port);
    // Serves until stop(); returns after the requests in flight have finished.
    platform::Result<void> serve();
    // Stops accepting, ends idle kept-alive connections and lets serve() return once the
    // requests in flight are answered. May come before serve() and from any thread.
    void stop();
    int port() const { return port_; }

    // Runs `action` on the event loop once no request has arrived for `quiet`, and again
    // only after further requests. Set before serve().
    void whenQuiet(std::chrono::milliseconds quiet, std::function<void()> action);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace http
