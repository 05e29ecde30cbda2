#pragma once

namespace app {

// The whole life of a program: settings from the environment, the session store, the start-up
// steps on port 8080 with ./data, serving until SIGTERM/SIGINT. Returns the exit status.
int runEntryPoint();

}  // namespace app
