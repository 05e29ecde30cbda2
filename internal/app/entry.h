#pragma once

#include "internal/edition/edition.h"
#include "internal/platform/http_server.h"

namespace app {

// Settings of the whole process that serving many visitors at once needs (the open-file limit). The
// entry point applies them before anything else runs; benchmarks of the server core apply the same.
void tuneProcessForServing();

// Closes the idle storage and outbound connections beyond a few once the listener has been quiet
// for a moment: under load they are reused, idle they are only weight.
void handBackMemoryWhenQuiet(http::Server& listener);

// The whole life of `edition`'s program: settings from the environment, the session store, the
// start-up steps on port 8080 with ./data, serving until SIGTERM/SIGINT. Returns the exit status.
int runEntryPoint(const edition::Edition& edition);

}  // namespace app
