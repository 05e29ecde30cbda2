#pragma once
// The bare HTTP listener with a route table, serving on a free loopback port for one test.
#include <httplib.h>

#include <thread>
#include <vector>

#include "internal/platform/http_server.h"

namespace testsupport {

struct RunningListener {
    http::Server server;
    std::thread thread;

    explicit RunningListener(std::vector<http::Route> routes, http::ServerLimits limits = {})
        : server(http::Router(std::move(routes)), limits) {
        (void)server.bind("127.0.0.1", 0);
        thread = std::thread([this] { (void)server.serve(); });
    }
    ~RunningListener() {
        server.stop();
        thread.join();
    }
    int port() const { return server.port(); }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", server.port());
        c.set_follow_location(false);
        return c;
    }
};

}  // namespace testsupport
