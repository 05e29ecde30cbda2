// Two instances of the full program on one PostgreSQL database behind nginx (round robin), with
// one signing key: a signed-in visitor stays signed in whichever instance answers, every
// acknowledged post is stored once, and when one instance is killed mid-run the other goes on
// serving and nothing acknowledged is lost.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "fake_service.h"
#include "internal/db/database.h"
#include "postgres_database.h"
#include "process.h"
#include "test_server.h"
#include "visitor.h"

using namespace std::chrono_literals;

namespace {

int freePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
}

// nginx in the foreground on `port`, passing every request round robin to the instances; a
// refused connection is passed on to the next one (which a POST may be, as it was never sent).
// One process without a master: killing it ends the balancer, where a master's killing left its
// worker serving on behind every later run.
std::unique_ptr<testsupport::Process> startBalancer(int port, const std::vector<int>& instances) {
    std::string dir = testsupport::makeTempDir("quillmere-nginx");
    std::string upstreams;
    for (int p : instances)
        upstreams += "        server 127.0.0.1:" + std::to_string(p) + " max_fails=0;\n";
    std::ofstream(dir + "/nginx.conf")
        << (::getuid() == 0 ? "user root;\n" : "") << "master_process off;\n"
        << "error_log " << dir << "/error.log;\npid " << dir << "/nginx.pid;\n"
        << "events { worker_connections 1024; }\nhttp {\n    access_log off;\n"
        << "    client_body_temp_path " << dir << "/body;\n    proxy_temp_path " << dir
        << "/proxy;\n    fastcgi_temp_path " << dir << "/fastcgi;\n    uwsgi_temp_path " << dir
        << "/uwsgi;\n    scgi_temp_path " << dir << "/scgi;\n"
        << "    upstream instances {\n"
        << upstreams << "        keepalive 16;\n    }\n"
        << "    server {\n        listen 127.0.0.1:" << port << ";\n        location / {\n"
        << "            proxy_pass http://instances;\n            proxy_http_version 1.1;\n"
        << "            proxy_set_header Connection \"\";\n            proxy_set_header Host "
           "$host;\n            proxy_next_upstream error;\n        }\n    }\n}\n";
    std::ofstream(dir + "/run.sh") << "#!/bin/sh\nexec /usr/sbin/nginx -p " << dir << " -c " << dir
                                   << "/nginx.conf -g 'daemon off;'\n";
    ::chmod((dir + "/run.sh").c_str(), 0755);
    return std::make_unique<testsupport::Process>(dir + "/run.sh", dir);
}

// The processes whose parent is `pid`.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (command) state ppid ...": the command may hold blanks and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        pid_t parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
            out.push_back(std::stoi(name));
    }
    return out;
}

bool gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

bool signedIn(const httplib::Result& r) {
    return r && r->status == 200 && r->body.find("action=\"/user/logout\"") != std::string::npos;
}

}  // namespace

TEST(Instances, BehindABalancerShareSessionsAndKeepEveryAcknowledgedPost) {
    ASSERT_TRUE(testsupport::onPostgres()) << "runs on the test PostgreSQL server";
    // No outside service answers usefully from here; a symbol's currency then falls back to the
    // base currency (a 404 would say the symbol is unknown, and refuse the posts).
    testsupport::FakeService outside;
    outside.answerUnscripted({503, "unavailable", "text/plain"});
    std::string database = testsupport::freshPostgresDatabase();
    std::vector<int> ports = {freePort(), freePort()};
    std::vector<std::unique_ptr<testsupport::Process>> instances;
    for (int port : ports)  // started together: they migrate one after the other
        instances.push_back(std::make_unique<testsupport::Process>(
            testsupport::builtProgram("tests/quillmere_instance"), testsupport::makeTempDir(),
            std::map<std::string, std::string>{
                {"QUILLMERE_INSTANCE_PORT", std::to_string(port)},
                {"QUILLMERE_DATABASE_URL", database},
                {"QUILLMERE_SESSION_KEY", std::string(48, 'k')},
                {"QUILLMERE_QUOTE_BASE_URL", outside.baseUrl()},
                {"QUILLMERE_RATE_BASE_URL", outside.baseUrl()},
                {"QUILLMERE_FALLBACK_RATE_BASE_URL", outside.baseUrl()},
            }));
    for (auto& i : instances) ASSERT_TRUE(i->waitForOutput("Server läuft auf", 20s)) << i->err();
    int front = freePort();
    auto balancer = startBalancer(front, ports);
    testsupport::Visitor anna("127.0.0.1", front);
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        up = static_cast<bool>(anna.get("/"));
        if (!up) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(up) << balancer->err();
    ASSERT_TRUE(anna.signUpAndLogIn("anna"));
    auto created = anna.post("/portfolio/create", {{"name", "Depot"}, {"base_currency", "EUR"}});
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 303) << created->body;
    std::string portfolio = created->get_header_value("Location").substr(strlen("/portfolio/"));

    // Signed in on both instances: of consecutive requests, each goes to the other one.
    std::set<std::string> answeredBy;
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(signedIn(anna.get("/"))) << "view " << i;
    for (int i = 0; i < 4; ++i) {
        auto info = anna.get("/api/admin/currency-cache-info");
        ASSERT_TRUE(info);
        EXPECT_EQ(info->status, 200);
        answeredBy.insert(info->get_header_value("X-Quillmere-Instance"));
    }
    EXPECT_EQ(answeredBy.size(), 2u);

    // Writers through the balancer; one instance dies with a third of the posts sent.
    constexpr int kWriters = 8, kPostsEach = 60;
    std::atomic<int> sent{0};
    std::vector<std::vector<std::string>> acknowledged(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            testsupport::Visitor v("127.0.0.1", front);
            v.setCookie(anna.cookie());
            for (int i = 0; i < kPostsEach; ++i) {
                std::string note = "w" + std::to_string(w) + "-" + std::to_string(i);
                auto r = v.post("/portfolio/transaction", {{"portfolio_id", portfolio},
                                                           {"type", "BUY"},
                                                           {"stock", "SAP.DE"},
                                                           {"amount", "1"},
                                                           {"price", "100"},
                                                           {"date", "2025-07-01"},
                                                           {"note", note}});
                ++sent;
                if (r && r->status == 303) acknowledged[w].push_back(note);
            }
        });
    while (sent < kWriters * kPostsEach / 3) std::this_thread::sleep_for(1ms);
    instances[0]->signal(SIGKILL);
    for (auto& t : writers) t.join();

    // The other instance goes on serving, signed in.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(signedIn(anna.get("/"))) << "after the kill, " << i;
    std::size_t acks = 0;
    for (const auto& a : acknowledged) acks += a.size();
    EXPECT_GT(acks, static_cast<std::size_t>(kWriters * kPostsEach * 9 / 10));

    auto opened = db::Database::openPostgres(
        database, 2, db::programSchema(db::ConversionColumns::With), platform::systemClock());
    ASSERT_TRUE(opened);
    auto rows = (*opened)->query("SELECT note, count(*) FROM activities GROUP BY note");
    ASSERT_TRUE(rows);
    std::map<std::string, std::int64_t> stored;
    for (const auto& r : *rows) stored[r[0].second.asText()] = r[1].second.asInt();
    for (const auto& a : acknowledged)
        for (const auto& note : a) EXPECT_EQ(stored[note], 1) << note;
    for (const auto& [note, n] : stored) EXPECT_EQ(n, 1) << note;

    // Nothing of the balancer outlives it.
    const std::vector<pid_t> helpers = childrenOf(balancer->pid());
    balancer.reset();
    for (pid_t pid : helpers) {
        for (int i = 0; i < 40 && !gone(pid); ++i) std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(gone(pid)) << "process " << pid << " of the balancer still runs";
        if (!gone(pid)) ::kill(pid, SIGKILL);
    }
}
