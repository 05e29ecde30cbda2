// Any bytes a client may send on one connection: pipelined heads, bodies in either framing,
// refusals. The server must neither crash nor write anything but well-formed answers, and
// nothing follows an answer that closes the connection.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "exchange.h"
#include "internal/platform/http.h"

namespace {

const http::Router& router() {
    static const http::Router r({
        {"/",
         [](const http::Request& req, http::Response& res) {
             http::htmlAnswer(res, req.method + " " + req.path + " " +
                                       std::to_string(req.body.size()) + " " +
                                       http::formValue(req, "name"));
         }},
        {"/echo", [](const http::Request& req,
                     http::Response& res) { res.setBody(req.body, "text/plain"); }},
        // An answer sent while it is made, in pieces of the body's size.
        {"/stream",
         [](const http::Request& req, http::Response& res) {
             res.streamBody("text/plain", [body = req.body](const html::Sink& sink) {
                 for (std::size_t i = 0; i < 3; ++i)
                     if (auto r = sink(body); !r) return r;
                 return platform::Result<void>{};
             });
         }},
        {"/moved", [](const http::Request&, http::Response& res) { http::redirect(res, "/"); }},
        {"/fail", [](const http::Request&, http::Response&) { throw std::runtime_error("x"); }},
    });
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string written = fuzzing::exchange(router(), in);
    std::string_view request = in.substr(std::min(in.find_first_not_of("\r\n"), in.size()));
    fuzzing::Answer first;
    if (!fuzzing::firstAnswer(written, request.starts_with("HEAD "), first)) return 0;
    // An answer that closes the connection is the last thing written. (A HEAD answer names a
    // length without its body, so the body may or may not be there.)
    if (first.head.find("\r\nConnection: close\r\n") != std::string::npos ||
        first.head.ends_with("\r\nConnection: close")) {
        std::size_t headOnly = first.head.size() + 4;
        if (written.size() != headOnly && written.size() != headOnly + first.body.size())
            std::abort();
    }
    return 0;
}
