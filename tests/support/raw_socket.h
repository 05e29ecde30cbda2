#pragma once
// Plain TCP to a server on loopback, for tests that send bytes no HTTP client would.
#include <string>

namespace testsupport {

// A connected socket to 127.0.0.1:port whose reads give up after `readTimeoutSeconds`, or -1.
// With `from` ("127.0.0.2": every 127/8 address is the machine's own) it connects from that
// address, as another client would.
int connectLoopback(int port, int readTimeoutSeconds = 10, const std::string& from = "");

// A connection that has sent `request` and will never read: its receive buffer is set small
// before connecting, so that the window stays small and the answer waits in the server rather
// than in the kernel's buffers. -1 when it cannot connect or send the whole request.
int connectUnread(int port, const std::string& request);

// Sends `bytes` on a new connection, half-closes it when `halfClose`, and reads until the server
// closes it or the read time-out passes.
std::string talk(int port, const std::string& bytes, bool halfClose = false,
                 const std::string& from = "");

}  // namespace testsupport
