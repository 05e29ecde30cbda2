// app-lean: the reduced server (no position calculation, current-rate conversion only) on the
// same port and database file as app.
#include "internal/app/entry.h"
#include "internal/edition/edition.h"

int main() {
    return app::runEntryPoint(edition::lean());
}
