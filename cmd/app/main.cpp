// app: the portfolio server on port 8080 with its database in ./data.
#include "internal/app/entry.h"
#include "internal/edition/edition.h"

int main() {
    return app::runEntryPoint(edition::full());
}
