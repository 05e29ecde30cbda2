#pragma once
// One accepted HTTP/1.1 connection: reads its requests one after the other, hands each to the
// router and writes the answer, until the client closes, a limit or time-out is hit, or the
// server stops.
#include <cstddef>
#include <string>

#include "internal/platform/router.h"

namespace http {

struct ServerLimits {
    // Reading a request header as a whole: stalled clients are cut after this.
    int readTimeoutSeconds = 5;
    // Reading a request body as a whole, from the end of its header: a full 1 MiB body still
    // arrives at 20 KB/s, while a body trickled in to hold a thread is cut.
    int bodyTimeoutSeconds = 60;
    // Waiting for the next request on a kept-alive connection.
    int keepAliveTimeoutSeconds = 5;
    // An answer write that makes no progress for this long closes the connection, so that a
    // client that never reads cannot hold its thread. Progress restarts the wait: a slow reader
    // still gets a long page.
    int writeTimeoutSeconds = 30;
    // Connections served at once. Each is a thread with its own stack, and a portfolio view adds
    // up to eight outbound connections; beyond about 10,000 a flood of held connections would
    // exhaust the threads (the kernel's default pid_max of 32,768 counts them) and descriptors
    // that the visitors already admitted need. The excess get a quick 503 instead. Not per
    // address: visitors behind one proxy share theirs.
    std::size_t maxConnections = 10'000;
    std::size_t maxBodyBytes = 1 << 20;
    // The size lines, extensions and trailer fields of one chunked body together, on top of its
    // data: as much again as the body limit, far more than any client's framing needs.
    std::size_t maxChunkFramingBytes = 1 << 20;
    // The request line (longer: 414) and the header fields after it (longer or more: 431).
    std::size_t maxRequestLineBytes = 8 << 10;
    std::size_t maxHeaderBytes = 16 << 10;
    std::size_t maxHeaderCount = 100;
};

// What a connection needs from the server that accepted it.
class ConnectionHost {
  public:
    virtual ~ConnectionHost() = default;
    // The connection waits for its next request. False when the server is stopping: the
    // connection then closes. While waiting, a stop shuts the socket down to wake it.
    virtual bool enterIdle() = 0;
    virtual void leaveIdle() = 0;
    virtual bool stopping() const = 0;
};

struct Peer {
    std::string address;
    int port = -1;
};

// Serves the connected socket `fd` until it is done; the caller closes it afterwards.
void serveConnection(int fd, const Peer& peer, const Router& router, const ServerLimits& limits,
                     ConnectionHost& host);

}  // namespace http
