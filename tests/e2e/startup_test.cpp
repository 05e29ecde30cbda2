// The real programs on port 8080: start-up lines, a second start on the same files, the
// stop when the port is taken, and a clean exit on SIGTERM.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal/db/postgres.h"
#include "postgres_database.h"
#include "process.h"
#include "test_server.h"

using namespace std::chrono_literals;
using testsupport::Process;

namespace {

// On the PostgreSQL run, every program started here is pointed at a database of its own; the
// environment of the start (by default a fresh one).
std::map<std::string, std::string> storageEnv() {
    if (!testsupport::onPostgres()) return {};
    return {{"QUILLMERE_DATABASE_URL", testsupport::freshPostgresDatabase()}};
}

std::string startupLines(const std::map<std::string, std::string>& env) {
    auto url = env.find("QUILLMERE_DATABASE_URL");
    return "Opening database at: " +
           (url == env.end() ? std::string("data/portfolio.db")
                             : db::describeConnection(url->second)) +
           "\n"
           "Database migrations completed successfully\n"
           "Server läuft auf http://localhost:8080\n";
}

const char* const kPrograms[] = {"app", "app-lean"};

}  // namespace

TEST(Startup, PrintsTheLinesServesAndStopsOnSigterm) {
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        std::string dir = testsupport::makeTempDir();
        auto env = storageEnv();
        std::string lines = startupLines(env);
        for (int start = 0; start < 2; ++start) {  // the second start finds the files in place
            Process p(testsupport::builtProgram(program), dir, env);
            ASSERT_TRUE(p.waitForOutput("Server läuft auf", 10s)) << p.err();
            EXPECT_EQ(p.out().substr(0, lines.size()), lines);
            bool answered = false;
            for (int i = 0; i < 100 && !answered; ++i) {
                httplib::Client c("127.0.0.1", 8080);
                answered = static_cast<bool>(c.Get("/"));
                if (!answered) std::this_thread::sleep_for(20ms);
            }
            ASSERT_TRUE(answered);
            p.signal(SIGTERM);
            EXPECT_EQ(p.wait(10s), 0);
        }
        struct stat st {};
        ASSERT_EQ(::stat((dir + "/data").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u);
        EXPECT_EQ(::stat((dir + "/data/portfolio.db").c_str(), &st) == 0,
                  !testsupport::onPostgres());
    }
}

TEST(Startup, StopsWithTheBindErrorWhenThePortIsTaken) {
    // Held by another instance of the program itself, and by a foreign listener.
    {
        std::string dir = testsupport::makeTempDir();
        auto env = storageEnv();
        Process first(testsupport::builtProgram("app"), dir, env);
        ASSERT_TRUE(first.waitForOutput("Server läuft auf", 10s));
        std::this_thread::sleep_for(200ms);
        Process second(testsupport::builtProgram("app-lean"), testsupport::makeTempDir(), env);
        auto status = second.wait(10s);
        ASSERT_TRUE(status);
        EXPECT_NE(*status, 0);
        EXPECT_NE(second.err().find("bind: address already in use"), std::string::npos)
            << second.err();
        first.signal(SIGTERM);
        EXPECT_EQ(first.wait(10s), 0);
    }
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(8080);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(holder, 1), 0);

    auto env = storageEnv();
    Process p(testsupport::builtProgram("app"), testsupport::makeTempDir(), env);
    auto status = p.wait(10s);
    ::close(holder);
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_EQ(p.out(), startupLines(env));
    EXPECT_NE(p.err().find("bind: address already in use"), std::string::npos) << p.err();
}

TEST(Startup, StopsWhenTheDataDirectoryCannotBeCreated) {
    std::string dir = testsupport::makeTempDir();
    // A file where the directory should be.
    FILE* f = std::fopen((dir + "/data").c_str(), "w");
    std::fclose(f);
    Process p(testsupport::builtProgram("app"), dir, storageEnv());
    auto status = p.wait(10s);
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_EQ(p.err().rfind("failed to create data directory: ", 0), 0u) << p.err();
}
