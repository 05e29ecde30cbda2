#pragma once
// What a test program makes outside itself is taken away when the program ends. A full run makes
// some thousands of temporary directories (SQLite files of up to 120 MB among them) and
// PostgreSQL databases; left behind, they filled the disk of the machine the run was on.
#include <string>

namespace testsupport::leftovers {

// Removed with everything in it.
void directory(std::string path);
// Dropped on the given server (its address without a database name), any session on it ended.
void database(std::string server, std::string name);

}  // namespace testsupport::leftovers
