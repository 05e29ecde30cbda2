#include "internal/app/entry.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include "internal/app/application.h"
#include "internal/handler/db.h"
#include "internal/platform/http_client.h"

namespace app {

namespace {

void stopWith(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace

void tuneProcessForServing() {
    // The allocator is jemalloc, tuned in cmd/allocator.cpp: one arena per core and freed pages
    // handed back within about a second by its own background thread.
    //
    // Each portfolio view holds up to 8 outbound connections besides its visitor's. With the
    // usual soft limit of 1,024 descriptors, 300 concurrent views already failed every chart
    // request; the hard limit is what the system allows this process.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

void handBackMemoryWhenQuiet(http::Server& listener) {
    // One second without a new request: short enough that an idle server is small again soon
    // after a burst, long enough that it never runs between the requests of a load. Idle
    // connections unused for some seconds are closed anyway as requests come and go; a quiet
    // server closes all but a few at once, with their page caches and buffers.
    listener.whenQuiet(std::chrono::seconds(1), [] {
        if (handler::DB != nullptr) handler::DB->closeIdleConnections();
        platform::httpclient::closeIdleConnections();
    });
}

int runEntryPoint(const edition::Edition& edition) {
    tuneProcessForServing();
    Settings settings = Settings::fromEnvironment();

    // Termination requests are taken synchronously by a watcher thread, which stops the
    // listener; serve() then returns once the requests in flight are done.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    auto server = Application::start(edition, settings, Options{});
    if (!server) {
        stopWith(server.error().message);
        return 1;
    }
    handBackMemoryWhenQuiet((*server)->listener());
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
