// The import of a 10,000-row transaction file: the preview and the confirm.
//
// Server time: the import handler called in this process as the server calls it, on a request
// already read and split into its multipart parts, with the storage of the real server core
// (SQLite on a temporary file). Preview: the file read and checked, the portfolio's stored
// activities loaded for the duplicate check, and the preview page rendered (each row shown).
// Confirm: the same reading, then all 10,000 rows inserted in one transaction, into a new empty
// portfolio each time. Target: the preview under 1 s.
//
// End to end: the same two requests from a client on loopback through the real server core,
// uploading the file and reading the whole answer.
//
// The file names its currencies, so no quote service is asked; a file without that column asks
// the quote service once per symbol in addition (here 50 symbols, 8 at a time).
//
// With mapping: the same rows under a header and type words the reader does not know, previewed
// as the mapping step posts them (a column for each field, a meaning for each word).
//
//     bench_import [iterations]        (default 9; medians are reported)
#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser_session.h"
#include "import_form.h"
#include "internal/handler/db.h"
#include "internal/handler/portfolio_transfer.h"
#include "internal/platform/multipart.h"
#include "test_server.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::median;
using bench::ms;
constexpr int kRows = 10000;

std::string file() {
    std::string out = "Datum;Typ;Wertpapier;Stück;Kurs;Währung;Gebühr;Notiz\r\n";
    for (int i = 0; i < kRows; ++i)
        out += fmt::format("{:02d}.{:02d}.2024;{};SYM{:02d};{};{},{:02d};{};{},95;Sparplan {}\r\n",
                           i % 28 + 1, i % 12 + 1, i % 3 == 0 ? "Verkauf" : "Kauf", i % 50,
                           i % 100 + 1, 100 + i % 900, i % 100, i % 2 ? "EUR" : "USD", i % 10, i);
    return out;
}

std::string unknownLayout() {
    std::string out = "Fecha;Operación;Valor;Títulos;Precio;Divisa;Nota\r\n";
    for (int i = 0; i < kRows; ++i)
        out += fmt::format("{:02d}/{:02d}/2024;{};SYM{:02d};{};{},{:02d};{};Plan {}\r\n",
                           i % 28 + 1, i % 12 + 1, i % 3 == 0 ? "Venta" : "Compra", i % 50,
                           i % 100 + 1, 100 + i % 900, i % 100, i % 2 ? "EUR" : "USD", i);
    return out;
}

httplib::MultipartFormDataItems mappingStep(std::uint64_t id, const std::string& text) {
    httplib::MultipartFormDataItems parts = {{"portfolio_id", std::to_string(id), "", ""},
                                             {"content", text, "", ""},
                                             {"mapping_step", "1", "", ""}};
    // The file's columns in their order, what its two type words mean, and its day-first dates.
    const char* columns[] = {"date", "type", "stock", "amount", "price", "currency", "note"};
    for (std::size_t i = 0; i < std::size(columns); ++i)
        parts.push_back({std::string("map_") + columns[i], std::to_string(i), "", ""});
    const std::pair<const char*, const char*> words[] = {{"Venta", "SELL"}, {"Compra", "BUY"}};
    for (std::size_t i = 0; i < std::size(words); ++i) {
        parts.push_back({"word_" + std::to_string(i), words[i].first, "", ""});
        parts.push_back({"type_" + std::to_string(i), words[i].second, "", ""});
    }
    parts.push_back({"date_order", "d", "", ""});
    return parts;
}

// The request as the connection hands it to the router: the multipart body split into parts.
http::Request requestOf(const std::string& cookie, const httplib::MultipartFormDataItems& parts) {
    const std::string boundary = "----benchboundary7MA4YWxkTrZu0gW";
    std::string body;
    for (const auto& p : parts) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
        if (!p.filename.empty()) body += "; filename=\"" + p.filename + "\"";
        body += "\r\n";
        if (!p.content_type.empty()) body += "Content-Type: " + p.content_type + "\r\n";
        body += "\r\n" + p.content + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    http::Request req;
    req.method = "POST";
    req.path = "/portfolio/import";
    req.target = req.path;
    const std::string type = "multipart/form-data; boundary=" + boundary;
    req.headers.add("Content-Type", type);
    req.headers.add("Cookie", cookie);
    req.body = std::move(body);
    req.multipart = http::parseMultipart(type, req.body);
    return req;
}

std::uint64_t newPortfolio(std::uint64_t userId, int n) {
    model::Portfolio p;
    p.UserID = userId;
    p.Name = fmt::format("Bench {}", n);
    p.BaseCurrency = "EUR";
    if (!handler::DB->insert(p)) std::abort();
    return p.ID;
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    testsupport::TestServer server;
    const std::string text = file();

    const std::string mapped = unknownLayout();
    std::vector<double> previewServer, confirmServer, previewWire, confirmWire, mappedServer;
    std::size_t pageBytes = 0;
    int n = 0;
    for (int i = 0; i < iterations; ++i) {
        // A user of their own for each round: two confirms a round, and a user stores at most
        // five files' rows a day.
        const std::string name = fmt::format("anna{}", i);
        testsupport::BrowserSession anna("127.0.0.1", server.port());
        if (!anna.signIn(name)) return 1;
        auto user = server.db().firstUser(db::Where{"username = ?", {name}});
        if (!user) return 1;
        // In process.
        std::uint64_t id = newPortfolio(user->ID, n++);
        http::Request preview = requestOf(anna.cookie(), testsupport::importUpload(id, text));
        http::Response previewAnswer;
        auto t0 = Clock::now();
        handler::PortfolioImportHandler(server.context(), preview, previewAnswer);
        previewServer.push_back(ms(Clock::now() - t0));
        if (previewAnswer.status != 200) return 2;
        pageBytes = previewAnswer.body.size();
        auto parts = testsupport::confirmOf(previewAnswer.body);
        if (!parts) return 3;
        http::Request confirm = requestOf(anna.cookie(), *parts);
        http::Response confirmAnswer;
        t0 = Clock::now();
        handler::PortfolioImportHandler(server.context(), confirm, confirmAnswer);
        confirmServer.push_back(ms(Clock::now() - t0));
        if (confirmAnswer.status != 303) return 4;

        // With mapping, in process.
        http::Request step = requestOf(anna.cookie(), mappingStep(id, mapped));
        http::Response stepAnswer;
        t0 = Clock::now();
        handler::PortfolioImportHandler(server.context(), step, stepAnswer);
        mappedServer.push_back(ms(Clock::now() - t0));
        if (stepAnswer.status != 200 || !testsupport::confirmOf(stepAnswer.body)) return 7;

        // On the wire.
        id = newPortfolio(user->ID, n++);
        t0 = Clock::now();
        auto page = anna.postMultipart("/portfolio/import", testsupport::importUpload(id, text));
        previewWire.push_back(ms(Clock::now() - t0));
        if (!page || page->status != 200) return 5;
        parts = testsupport::confirmOf(page->body);
        t0 = Clock::now();
        auto stored = anna.postMultipart("/portfolio/import", *parts);
        confirmWire.push_back(ms(Clock::now() - t0));
        if (!stored || stored->status != 303) {
            fmt::print(stderr, "confirm on the wire: {}\n",
                       stored ? fmt::format("{} {}", stored->status, stored->body.substr(0, 300))
                              : httplib::to_string(stored.error()));
            return 6;
        }
    }
    fmt::print("{} rows, file {} bytes, preview page {} bytes, {} iterations (medians)\n\n", kRows,
               text.size(), pageBytes, iterations);
    fmt::print("| request | server time ms | end to end ms |\n|---|---|---|\n");
    fmt::print("| preview | {:.1f} | {:.1f} |\n", median(previewServer), median(previewWire));
    fmt::print("| confirm | {:.1f} | {:.1f} |\n", median(confirmServer), median(confirmWire));
    fmt::print("| preview with mapping | {:.1f} | |\n", median(mappedServer));
    return 0;
}
