#include "internal/app/entry.h"

#include <csignal>
#include <cstdio>
#include <thread>

#include "internal/app/server.h"
#include "internal/session/session.h"

namespace app {

namespace {

void stopWith(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace

int runEntryPoint() {
    Settings settings = Settings::fromEnvironment();

    // Termination requests are taken synchronously by a watcher thread, which stops the
    // listener; serve() then returns once the requests in flight are done.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // The signing key exists before anything else, as the store is read by every request.
    if (auto store = session::initStore(settings.sessionKey, platform::systemClock()); !store) {
        stopWith(store.error().message);
        return 1;
    }
    auto server = Server::start(settings, Options{});
    if (!server) {
        stopWith(server.error().message);
        return 1;
    }
    std::thread watcher([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        (*server)->stop();
    });
    auto served = (*server)->serve();
    if (!served) {
        stopWith(served.error().message);
        std::_Exit(1);
    }
    watcher.join();
    server->reset();
    return 0;
}

}  // namespace app
