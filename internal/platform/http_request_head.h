#pragma once
// Reading a request head — the request line and the header fields up to the blank line — from
// its bytes, apart from any socket, with every limit and framing rule the listener applies.
#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>

#include "internal/platform/http.h"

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
    // Connections open at once. An idle one costs a few kilobytes, but a portfolio view adds up
    // to eight outbound connections, and beyond about 10,000 a flood of held connections would
    // exhaust the descriptors that the visitors already admitted need. The excess get a quick
    // 503 instead.
    std::size_t maxConnections = 10'000;
    // Of those, the connections of one client address; beyond it that client gets the same 503.
    std::size_t maxConnectionsPerAddress = 1'000;
    // Threads that run handlers, which wait on storage and outside services: as many requests
    // are served at once, the others wait for a free thread. They are started as the load
    // needs them.
    std::size_t workerThreads = 512;
    std::size_t maxBodyBytes = 1 << 20;
    // Answers made but not yet sent, all together and of one connection: beyond them a large
    // answer is replaced by a 503 (one of up to 256 KiB, a page, is always sent). 400 clients that
    // never read their import previews held 1.8 GB before there was such a bound.
    std::size_t maxUnsentBytes = 256 << 20;
    std::size_t maxUnsentBytesPerConnection = 32 << 20;
    std::size_t unsentBytesAlwaysLetOut = 256 << 10;
    // The size lines, extensions and trailer fields of one chunked body together, on top of its
    // data: as much again as the body limit, far more than any client's framing needs.
    std::size_t maxChunkFramingBytes = 1 << 20;
    // The request line (longer: 414) and the header fields after it (longer or more: 431).
    std::size_t maxRequestLineBytes = 8 << 10;
    std::size_t maxHeaderBytes = 16 << 10;
    std::size_t maxHeaderCount = 100;
};

// A client fault found while reading a request: the status to answer before closing, 0 to close
// without an answer (the client went away or sent nothing).
struct Refusal {
    int status;
    // The path the refused request was for, where it was read: a route may answer a refusal of
    // its own requests in its own words.
    std::string path = {};
};

// How the body after a head is framed.
enum class BodyFraming { None, Length, Chunked };

struct RequestHead {
    // Method, target, path, query, version and header fields; no body yet.
    Request request;
    BodyFraming framing = BodyFraming::None;
    // The body's length when framing is Length (never 0 then, never above the limit).
    std::size_t contentLength = 0;
    // Whether the connection stays open after the answer, as the client asked.
    bool keepAlive = true;
    // An HTTP/1.1 client with a body waits for "100 Continue" before sending it.
    bool expectsContinue = false;
};

struct FieldView {
    std::string_view name;
    std::string_view value;
};

// One header or trailer field line ("Name: value", without its line end), or nothing when it is
// malformed. A continuation line (obsolete line folding) or a name with blanks is refused:
// proxies in front could read such a field differently. NUL and a bare CR could cut the value
// short for whatever reads it next; other odd bytes are left to the handlers (a garbled cookie
// is just no session).
std::optional<FieldView> parseHeaderField(std::string_view line);

// Reads a request head: the request line, the header fields and the blank line that ends them
// (lines end in CRLF or LF). Refused: a malformed line, a folded or nameless field, NUL or CR in
// a value (400), a request line over the limit (414), header fields over the limits (431), an
// unknown HTTP version (505; 400 when it is not even shaped like one), ambiguous framing
// (Content-Length with Transfer-Encoding, differing or unreadable lengths: 400), a transfer
// coding other than a lone "chunked" (501), a declared length over the body limit (413).
// Targets are origin-form ("/path?query") or absolute-form ("http://host/path?query", whose
// path counts); "*" and authority-form name no resource here and are refused (400).
[[nodiscard]] std::expected<RequestHead, Refusal> parseRequestHead(std::string_view head,
                                                                   const ServerLimits& limits);

}  // namespace http
