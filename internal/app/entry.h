#pragma once

#include "internal/edition/edition.h"
#include "internal/platform/http_server.h"

namespace app {

// Settings of the whole process that serving many visitors at once needs (the allocator's trim
// threshold, the open-file limit). The entry point applies them before anything else runs;
// benchmarks of the server core apply the same.
void tuneProcessForServing();

// Hands the memory that request threads freed back to the system once the listener has been
// quiet for a moment: under load the raised trim threshold keeps it for reuse, idle it is only
// weight.
void handBackMemoryWhenQuiet(http::Server& listener);

// The whole life of `edition`'s program: settings from the environment, the session store, the
// start-up steps on port 8080 with ./data, serving until SIGTERM/SIGINT. Returns the exit status.
int runEntryPoint(const edition::Edition& edition);

}  // namespace app
