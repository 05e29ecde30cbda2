// One instance of the full program for the multi-instance tests: the real server core with the
// settings from the environment (database, signing key, outside services), on the port given
// in QUILLMERE_INSTANCE_PORT since several of them run side by side on one machine. Prints the
// start-up lines and serves until SIGTERM or SIGINT.
//
//     QUILLMERE_INSTANCE_PORT=8181 quillmere_instance
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "internal/app/application.h"
#include "internal/app/entry.h"
#include "internal/edition/edition.h"
#include "test_server.h"

int main() {
    const char* port = std::getenv("QUILLMERE_INSTANCE_PORT");
    if (port == nullptr) {
        std::fprintf(stderr, "usage: QUILLMERE_INSTANCE_PORT=PORT quillmere_instance\n");
        return 2;
    }
    app::tuneProcessForServing();
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    app::Settings settings = app::Settings::fromEnvironment();
    app::Options options;
    options.port = std::atoi(port);
    options.host = "127.0.0.1";
    options.dataDir = testsupport::makeTempDir("quillmere-instance") + "/data";
    auto core = app::Application::start(edition::full(), settings, options);
    if (!core) {
        std::fprintf(stderr, "%s\n", core.error().message.c_str());
        return 1;
    }
    std::fflush(stdout);
    std::thread watcher([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        (*core)->stop();
    });
    auto served = (*core)->serve();
    watcher.join();
    return served ? 0 : 1;
}
