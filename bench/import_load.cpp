// Bulk imports against everyday writes, and answers nobody reads.
//
// 1. Eight users confirm files of 10,000 rows, one after the other each, for 20 s, while four
//    other users post single transactions, through the real server core on loopback with a fake
//    quote service. Printed: the confirms stored and refused, the other users' posts and how
//    many of them failed (with their answers), and how much the database file (with its
//    write-ahead log) grew.
// 2. 400 connections (with small receive buffers) each send the preview request of a
//    10,000-row file and never read the answer. Printed: the resident set of this process
//    (server and clients) before, its peak while the previews are made, and what is held once
//    every answer has begun (after handing freed memory back to the system).
//
//     bench_import_load [seconds] [unread]      (defaults 20 and 400)
#include <fmt/format.h>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "browser_session.h"
#include "fake_service.h"
#include "import_form.h"
#include "import_load.h"
#include "internal/app/entry.h"
#include "raw_socket.h"
#include "test_server.h"

namespace {

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
    return 0;
}

std::uintmax_t fileBytes(const std::string& dir) {
    std::uintmax_t total = 0;
    for (const char* suffix : {"", "-wal", "-journal"}) {
        std::error_code ec;
        auto n = std::filesystem::file_size(dir + "/portfolio.db" + suffix, ec);
        if (!ec) total += n;
    }
    return total;
}

// The multipart request of a preview, as the browser's dialog sends it.
std::string previewRequest(const std::string& cookie, std::uint64_t portfolio, int rows) {
    std::string file = "date,type,stock,amount,price,currency,note\n";
    for (int i = 0; i < rows; ++i)
        file += "2025-07-01,BUY,S" + std::to_string(i % 50) + "," + std::to_string(i + 1) +
                ",12.5,EUR,Zeile " + std::to_string(i) + "\n";
    const std::string boundary = "----benchboundary7MA4YWxkTrZu0gW";
    std::string body;
    for (const auto& p : testsupport::importUpload(portfolio, file)) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
        if (!p.filename.empty()) body += "; filename=\"" + p.filename + "\"";
        body += "\r\n\r\n" + p.content + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return "POST /portfolio/import HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie +
           "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int unread = argc > 2 ? std::max(0, std::atoi(argv[2])) : 400;
    app::tuneProcessForServing();
    testsupport::FakeService quotes;
    quotes.answerUnscripted({200, R"({"chart":{"result":[{"meta":{"currency":"EUR"}}]}})"});
    app::Settings settings;
    settings.quoteBaseUrl = quotes.baseUrl();
    testsupport::TestServer server(settings);
    const std::string dataDir = server.dataDir();

    const auto before = fileBytes(dataDir);
    auto result =
        testsupport::runImportLoad(server.port(), {.importers = 8,
                                                   .rowsPerFile = 10'000,
                                                   .confirmsEach = 0,
                                                   .duration = std::chrono::seconds(seconds),
                                                   .posters = 4});
    fmt::print("## {} s of eight importers against four posting users\n\n", seconds);
    fmt::print(
        "| confirms stored | confirms refused (day's rows) | confirms failed | posts stored "
        "| posts failed | file growth MB |\n|---|---|---|---|---|---|\n");
    fmt::print("| {} | {} | {} | {} | {} | {:.1f} |\n\n", result.confirms, result.confirmsRefused,
               result.confirmsFailed, result.posts, result.postsFailed,
               (fileBytes(dataDir) - before) / 1e6);
    for (const auto& [what, n] : result.failures) fmt::print("- {} x {}\n", n, what.substr(0, 160));

    if (unread == 0) return 0;
    testsupport::BrowserSession anna("127.0.0.1", server.port());
    if (!anna.signIn("reader")) return 1;
    auto created = anna.post("/portfolio/create", {{"name", "Depot"}, {"base_currency", "EUR"}});
    if (!created || created->status != 303) return 2;
    const std::string location = created->get_header_value("Location");
    const std::string request = previewRequest(
        anna.cookie(), std::stoull(location.substr(location.rfind('/') + 1)), 10'000);
    const long rssBefore = residentKb();
    std::vector<int> sockets;
    for (int i = 0; i < unread; ++i) {
        const int fd = testsupport::connectUnread(server.port(), request);
        if (fd < 0) break;
        sockets.push_back(fd);
    }
    // The previews are made one per connection; wait until every connection has its answer
    // begun (or refused), then a moment longer, well within the server's write time-out.
    long peak = residentKb(), last = 0;
    std::size_t answered = 0;
    for (int round = 0; round < 120 && answered < sockets.size(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        peak = std::max(peak, residentKb());
        answered = 0;
        for (int fd : sockets) {
            char byte;
            if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1) ++answered;
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // What is held, not what the allocator keeps for reuse (the program hands that back once it
    // is quiet).
    ::malloc_trim(0);
    last = residentKb();
    peak = std::max(peak, last);
    fmt::print("\n## {} unread previews of a 10,000-row file ({} answers begun)\n\n",
               sockets.size(), answered);
    fmt::print(
        "| resident before MB | resident held MB | peak MB | held per preview MB |\n"
        "|---|---|---|---|\n");
    fmt::print("| {:.0f} | {:.0f} | {:.0f} | {:.2f} |\n", rssBefore / 1024.0, last / 1024.0,
               peak / 1024.0,
               (last - rssBefore) / 1024.0 / std::max<std::size_t>(1, sockets.size()));
    for (int fd : sockets) ::close(fd);
    return 0;
}
