#pragma once
// Runs the real server core in the test process on an ephemeral loopback port, with a fresh
// data directory, and offers a client and a stdout capture to test through it.
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "internal/app/application.h"
#include "internal/db/database.h"

namespace testsupport {

// A new empty directory under the system temp directory, removed when the test program ends.
std::string makeTempDir(const std::string& prefix = "quillmere-test");

class TestServer {
  public:
    explicit TestServer(app::Settings settings = {},
                        const platform::Clock* clock = &platform::systemClock(),
                        std::string dataDir = "",
                        const edition::Edition& edition = edition::full());
    ~TestServer();
    TestServer(const TestServer&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::string& dataDir() const { return dataDir_; }
    // A client that does not follow redirects, so answers are seen as sent.
    std::unique_ptr<httplib::Client> client() const;
    // The storage of the running server (the process-wide handle).
    db::Database& db() const;
    // What the running server hands its routes.
    const app::Context& context() const { return core_->context(); }

    // Stops and starts again on the same data directory, as a process restart would (with a
    // new session signing key).
    void restart();

  private:
    void startCore();
    void stopCore();

    app::Settings settings_;
    const platform::Clock* clock_;
    const edition::Edition& edition_;
    std::string dataDir_;
    std::unique_ptr<app::Application> core_;
    std::thread serving_;
    int port_ = 0;
};

// Captures everything written to standard output (fd 1) between construction and text().
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    // Stops capturing (on the first call) and returns what was written.
    std::string text();

  private:
    int saved_ = -1;
    std::string path_;
    std::string captured_;
    bool done_ = false;
};

}  // namespace testsupport
