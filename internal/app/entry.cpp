#include "internal/app/entry.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include "internal/app/application.h"
#include "internal/session/session.h"

namespace app {

namespace {

void stopWith(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace

void tuneProcessForServing() {
    // Every request thread allocates and frees its buffers (answers of tens of kilobytes,
    // outbound bodies) in an allocator arena of its own. By default glibc hands each arena's
    // freed top back to the kernel at 128 KiB, and every such madvise flushes the TLBs of all
    // cores: under load that was one twentieth of the CPU time. Keeping up to 32 MiB per arena
    // stops the churn; the memory stays reusable for the next request, and what lies free
    // inside the arenas goes back once the server is quiet (handBackMemoryWhenQuiet).
    //
    // With one thread per connection glibc would make up to eight arenas per core (120 on 15
    // cores), each keeping its own free fragments after a burst: 53 MB resident 2 s after a
    // portfolio-page load in bench_serve_fixture, 43 MB with one arena per core, at the same CPU
    // time per request (a quarter of that, 4 arenas, cost half as much again per view).
    static std::once_flag once;
    std::call_once(once, [] {
        ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
        ::mallopt(M_ARENA_MAX, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    });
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
    // after a burst, long enough that the trim never runs between the requests of a load.
    listener.whenQuiet(std::chrono::seconds(1), [] { ::malloc_trim(0); });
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

    // The signing key exists before anything else, as the store is read by every request.
    if (auto store = session::initStore(settings.sessionKey, settings.previousSessionKey,
                                        platform::systemClock());
        !store) {
        stopWith(store.error().message);
        return 1;
    }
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
