/*
 * Opens blocking IPv4 sockets to loopback and exchanges bytes exactly as given. The two connect
 * functions hand an open descriptor to the caller, who must close it, and close it themselves
 * before returning -1. talk builds on connectLoopback and owns its socket from start to end.
 */
#include "raw_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace testsupport {

int connectLoopback(int port, int readTimeoutSeconds, const std::string& from) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (!from.empty()) {
        sockaddr_in source{};
        // The source port stays 0, so the kernel picks a free one and only the address is fixed.
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // This limits each single recv, not the whole exchange: a server that keeps sending small
    // pieces can hold a reader longer.
    timeval tv{readTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectUnread(int port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // One send has to take the whole request; a short count is treated as a failure, since half a
    // request would not bring the answer the test wants left unread.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string talk(int port, const std::string& bytes, bool halfClose, const std::string& from) {
    int fd = connectLoopback(port, 5, from);
    // A failed connection gives the same empty string as a server that closes without answering.
    if (fd < 0) return {};
    for (std::size_t sent = 0; sent < bytes.size();) {
        // send may take only part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test program.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may stop reading a refused request
        sent += static_cast<std::size_t>(n);
    }
    // Only the sending side is closed: the server sees the end of input while its answer can still
    // be read.
    if (halfClose) ::shutdown(fd, SHUT_WR);
    std::string out;
    char buf[4096];
    // Stops at 0 when the server closes and at -1 on a time-out or reset; whatever arrived before
    // is returned either way.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

}  // namespace testsupport
