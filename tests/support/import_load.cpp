/*
 * Sets importer threads and poster threads to work on one server at the same time and counts their
 * answers. Users and portfolios are created first, on the calling thread, in two vectors that
 * share an index: importers at the front, posters behind them. Importers stop at their confirm
 * count or the deadline, and posters go on while at least one importer is still running. A mutex
 * guards the result, an atomic count of running importers ends the posters, and the result is
 * returned once every thread is joined.
 */
#include "import_load.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "browser_session.h"
#include "import_form.h"

namespace testsupport {

namespace {

// Rows go round 50 symbols, S0 to S49, and the amount rises by one per row, so no two rows of a
// file are alike. Row 0 of importer 2 is "2025-07-01,BUY,S0,1,12.5,EUR,Import 2 Zeile 0".
std::string importFile(int rows, int importer) {
    std::string file = "date,type,stock,amount,price,currency,note\n";
    for (int i = 0; i < rows; ++i)
        file += "2025-07-01,BUY,S" + std::to_string(i % 50) + "," + std::to_string(i + 1) +
                ",12.5,EUR,Import " + std::to_string(importer) + " Zeile " + std::to_string(i) +
                "\n";
    return file;
}

// Returns 0 when the portfolio could not be created, which the load takes to mean there is nothing
// to write to. Otherwise the id is the last segment of the redirect: "/portfolio/17" gives 17.
std::uint64_t newPortfolio(BrowserSession& who) {
    auto r = who.post("/portfolio/create", {{"name", "Depot"}, {"base_currency", "EUR"}});
    if (!r || r->status != 303) return 0;
    std::string location = r->get_header_value("Location");
    return std::stoull(location.substr(location.rfind('/') + 1));
}

std::string failureOf(const httplib::Result& r) {
    if (!r) return "no answer: " + httplib::to_string(r.error());
    // Only the first line of the body is kept, so that equal failures share one key. A body
    // without a line break is taken whole, since find then gives npos.
    return std::to_string(r->status) + " " + r->body.substr(0, r->body.find('\n'));
}

}  // namespace

ImportLoadResult runImportLoad(int port, const ImportLoad& load) {
    ImportLoadResult out;
    std::mutex m;
    // `counter` is a field of `out`, so both increments need the lock. It is taken here, and a
    // caller must not hold it already, because std::mutex cannot be locked twice by one thread.
    auto failed = [&](const httplib::Result& r, int& counter) {
        std::lock_guard lock(m);
        ++counter;
        ++out.failures[failureOf(r)];
    };
    // Every user and portfolio exists before the load begins.
    std::vector<std::unique_ptr<BrowserSession>> sessions;
    std::vector<std::uint64_t> portfolios;
    for (int i = 0; i < load.importers + load.posters; ++i) {
        auto& who = sessions.emplace_back(std::make_unique<BrowserSession>("127.0.0.1", port));
        const std::string name = i < load.importers ? "importer" + std::to_string(i)
                                                    : "poster" + std::to_string(i - load.importers);
        // A user who could not be set up still gets an entry, 0, which keeps the two vectors in
        // step.
        portfolios.push_back(who->signIn(name) ? newPortfolio(*who) : 0);
        if (portfolios.back() == 0) ++out.failures["no user or portfolio to write with"];
    }
    // Taken after the set-up, so signing in does not use up the load's time.
    const auto until = std::chrono::steady_clock::now() + load.duration;
    // Starts at the full number before any thread runs. Were it counted up by the importers
    // themselves, a poster that started early could see 0 and stop at once.
    std::atomic<int> importing{load.importers};
    std::vector<std::thread> threads;
    for (int i = 0; i < load.importers; ++i)
        threads.emplace_back([&, i] {
            BrowserSession& who = *sessions[static_cast<std::size_t>(i)];
            const std::uint64_t id = portfolios[static_cast<std::size_t>(i)];
            if (id != 0) {
                // Confirmed directly, as a client may (the file is read and checked all the same),
                // and again and again: its rows are then duplicates, stored all the same.
                auto parts = importUpload(id, importFile(load.rowsPerFile, i));
                parts.push_back({"confirm", "1", "", ""});
                parts.push_back({"import_duplicates", "1", "", ""});
                // The time is checked before each request and not during it, so a confirm begun
                // just before the deadline is still finished and counted.
                for (int n = 0; (load.confirmsEach == 0 || n < load.confirmsEach) &&
                                std::chrono::steady_clock::now() < until;
                     ++n) {
                    auto r = who.postMultipart("/portfolio/import", parts);
                    if (r && r->status == 303) {
                        std::lock_guard lock(m);
                        ++out.confirms;
                    } else if (r && r->status == 429) {
                        std::lock_guard lock(m);
                        ++out.confirmsRefused;
                    } else {
                        failed(r, out.confirmsFailed);
                    }
                }
            } else {
                std::lock_guard lock(m);
                // The reason was recorded during set-up, so only the counter goes up here.
                ++out.confirmsFailed;
            }
            // Reached with or without a portfolio; if an importer left without counting itself
            // out, the posters would never end.
            --importing;
        });
    for (int p = 0; p < load.posters; ++p)
        threads.emplace_back([&, p] {
            const auto at = static_cast<std::size_t>(load.importers + p);
            BrowserSession& who = *sessions[at];
            const std::uint64_t id = portfolios[at];
            // Without a portfolio the loop ends before its first post. With no importers at all
            // the count is 0 from the start and nothing is posted either.
            for (int n = 0; id != 0 && importing.load() > 0; ++n) {
                auto r = who.post("/portfolio/transaction", {{"portfolio_id", std::to_string(id)},
                                                             {"type", "BUY"},
                                                             {"stock", "SAP.DE"},
                                                             {"amount", "1"},
                                                             {"price", "100"},
                                                             {"date", "2025-07-01"},
                                                             {"note", std::to_string(n)}});
                if (r && r->status == 303) {
                    std::lock_guard lock(m);
                    ++out.posts;
                } else {
                    failed(r, out.postsFailed);
                }
            }
        });
    // The threads use this function's locals by reference, so they must all have ended before it
    // returns.
    for (auto& t : threads) t.join();
    return out;
}

}  // namespace testsupport
