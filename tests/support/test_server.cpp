/*
 * Runs the application core on a thread of its own beside the test, and redirects descriptor 1 to
 * a file for output checks. The constructor settles the data directory and database once, and
 * startCore reuses them, so a restart finds the same data. stopCore undoes startCore and does
 * nothing when no core is running.
 */
#include "test_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "internal/handler/db.h"
#include "leftovers.h"
#include "postgres_database.h"

namespace testsupport {

std::string makeTempDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, which then holds the
    // real path.
    std::string buf = pattern;
    if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    leftovers::directory(buf);
    return buf;
}

TestServer::TestServer(app::Settings settings, const platform::Clock* clock, std::string dataDir,
                       const edition::Edition& edition)
    : settings_(std::move(settings)), clock_(clock), edition_(edition) {
    dataDir_ = dataDir.empty() ? makeTempDir() + "/data" : std::move(dataDir);
    // On a PostgreSQL run, a database of its own in place of the directory's file; a restart
    // comes back to the same one.
    if (settings_.databaseUrl.empty() && onPostgres())
        settings_.databaseUrl = freshPostgresDatabase();
    startCore();
}

TestServer::~TestServer() {
    stopCore();
}

void TestServer::startCore() {
    // Every start draws a new signing key unless the settings hold one, as a process start does.
    app::Options options;
    // Port 0 lets the system choose a free port, which is read back from the core after the start.
    options.port = 0;
    options.host = "127.0.0.1";
    options.dataDir = dataDir_;
    options.clock = clock_;
    auto core = app::Application::start(edition_, settings_, options);
    if (!core) throw std::runtime_error("server did not start: " + core.error().message);
    core_ = std::move(*core);
    port_ = core_->port();
    // serve() occupies this thread until stop() is called, and the lambda reaches the core through
    // core_, which must therefore outlive the thread.
    serving_ = std::thread([this] { (void)core_->serve(); });
}

void TestServer::stopCore() {
    if (!core_) return;
    // The order matters: stop() makes serve() return, the join waits for that, and only then may
    // the core be destroyed.
    core_->stop();
    if (serving_.joinable()) serving_.join();
    core_.reset();
}

// The port is chosen anew, so clients and base URLs obtained before a restart may point to the old
// one.
void TestServer::restart() {
    stopCore();
    startCore();
}

std::unique_ptr<httplib::Client> TestServer::client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
    c->set_follow_location(false);
    c->set_read_timeout(60, 0);
    return c;
}

db::Database& TestServer::db() const {
    return *handler::DB;
}

StdoutCapture::StdoutCapture() {
    // Text still buffered from before the capture has to go out first, or it would end up in the
    // file.
    std::fflush(stdout);
    path_ = makeTempDir("quillmere-stdout") + "/out.txt";
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Keeps a second descriptor for the real standard output, so that text() can put it back.
    saved_ = ::dup(1);
    ::dup2(fd, 1);
    ::close(fd);
}

StdoutCapture::~StdoutCapture() {
    // Restores standard output when the test never asked for the text.
    text();
}

std::string StdoutCapture::text() {
    if (done_) return captured_;
    // Flushed while descriptor 1 still points to the file, so buffered output counts as captured
    // and does not reach the real standard output.
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    captured_ = ss.str();
    done_ = true;
    return captured_;
}

}  // namespace testsupport
