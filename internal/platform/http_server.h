#pragma once
// The HTTP listener: cpp-httplib with one thread per connection, so that requests waiting on
// slow outside services never hold up other visitors.
#include <atomic>
#include <memory>
#include <string>

#include "internal/platform/result.h"
#include "internal/platform/router.h"

namespace http {

struct ServerLimits {
    // Reading a request (its header, and each read of its body) and waiting for the next
    // request on a kept-alive connection: idle or stalled clients are cut after this.
    int readTimeoutSeconds = 5;
    int keepAliveTimeoutSeconds = 5;
    // Answers are written without a practical limit.
    int writeTimeoutSeconds = 24 * 60 * 60;
    std::size_t maxBodyBytes = 1 << 20;
};

class Server {
  public:
    Server(Router router, ServerLimits limits = {});
    ~Server();

    // Binds host:port (port 0 picks a free port); the error text names the failed step.
    platform::Result<int> bind(const std::string& host, int port);
    // Serves until stop(); returns after the requests in flight have finished.
    platform::Result<void> serve();
    void stop();
    int port() const { return port_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace http
