#pragma once
#include <string>
#include <vector>

namespace app {

// `app copy-database --to URI [--from FILE] [--skip-orphans]`: copies the SQLite file (by
// default data/portfolio.db, opened read-only) into the empty PostgreSQL database at URI,
// creating its tables first. Prints what it copied and the rows it left out; returns the exit
// status (0 only when everything was copied).
int runCopyDatabase(const std::vector<std::string>& args);

}  // namespace app
