#pragma once
// Bulk imports against everyday writes on a running server: importers each confirm whole files
// (of their own user and portfolio, one after the other) while other users post single
// transactions, until the importers are done. What failed is counted by its answer, so a
// benchmark can report it and a test can demand that nothing did.
#include <chrono>
#include <map>
#include <string>

namespace testsupport {

struct ImportLoad {
    int importers = 8;
    int rowsPerFile = 10'000;
    // The importers stop after this many confirms each or once the time is up, whichever is
    // first (0 confirms: only the time).
    int confirmsEach = 0;
    std::chrono::milliseconds duration{20'000};
    int posters = 4;
};

struct ImportLoadResult {
    int confirms = 0;         // answered 303: the file is stored
    int confirmsRefused = 0;  // answered 429: the day's rows are used up
    int confirmsFailed = 0;   // anything else
    int posts = 0;            // single transactions answered 303
    int postsFailed = 0;
    // Each failed answer of either kind: "<status> <body's first line>" and how often.
    std::map<std::string, int> failures;
};

// Needs a server on 127.0.0.1:`port` whose quote service knows every symbol (the posts ask for
// their currency; the files name theirs).
ImportLoadResult runImportLoad(int port, const ImportLoad& load);

}  // namespace testsupport
