// app: the portfolio server on port 8080 with its database in ./data; `app copy-database ...`
// moves that database into PostgreSQL.
#include <string>
#include <vector>

#include "internal/app/copy_command.h"
#include "internal/app/entry.h"
#include "internal/edition/edition.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "copy-database")
        return app::runCopyDatabase(std::vector<std::string>(argv + 2, argv + argc));
    return app::runEntryPoint(edition::full());
}
