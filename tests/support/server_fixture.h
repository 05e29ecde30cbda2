#pragma once
// The fixture of the route tests: the real server core on loopback with a client to it, torn
// down with the process-wide session store so that no test sees another's signing key.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>

#include "test_server.h"

namespace testsupport {

class ServerFixture : public ::testing::Test {
  protected:
    // Starts the server (called from the test's SetUp, once its fakes are known).
    void startServer(app::Settings settings = {},
                     const platform::Clock* clock = &platform::systemClock(),
                     const edition::Edition& edition = edition::full());
    void TearDown() override;

    std::unique_ptr<TestServer> server;
    std::unique_ptr<httplib::Client> client;  // does not follow redirects
};

}  // namespace testsupport
