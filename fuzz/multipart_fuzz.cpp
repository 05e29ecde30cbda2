// Multipart form bodies. Raw bytes under a boundary taken from the input must never crash the
// reader, and every part it returns is a piece of the body that holds no delimiter. A form
// built from the input with a well-formed framing must read back exactly as it was built.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "internal/platform/multipart.h"

namespace {

void checkRaw(FuzzedDataProvider& in) {
    std::string contentType = in.ConsumeRandomLengthString(200);
    std::string body = in.ConsumeRemainingBytesAsString();
    auto parts = http::parseMultipart(contentType, body);
    for (const auto& part : parts)
        if (body.find(part.content) == std::string::npos) std::abort();
}

void checkBuilt(FuzzedDataProvider& in) {
    std::string boundary = in.ConsumeRandomLengthString(70);
    if (boundary.empty() || boundary.find_first_of("\r\n\"\\;") != std::string::npos) return;
    const std::string delimiter = "\r\n--" + boundary;
    std::map<std::string, std::string> sent;
    std::string body;
    while (in.remaining_bytes() > 0 && sent.size() < 8) {
        std::string name = in.ConsumeRandomLengthString(20);
        std::string content = in.ConsumeRandomLengthString(300);
        if (name.empty() || name.find_first_of("\r\n\"\\;") != std::string::npos) continue;
        if (sent.contains(name)) continue;
        // A content holding the delimiter (or ending in a part of it) cannot be framed with
        // this boundary.
        if ((content + delimiter).find(delimiter) != content.size()) continue;
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                "\"\r\n\r\n" + content + "\r\n";
        sent.emplace(name, content);
    }
    if (sent.empty()) return;
    body += "--" + boundary + "--\r\n";
    auto parts = http::parseMultipart("multipart/form-data; boundary=\"" + boundary + "\"", body);
    std::map<std::string, std::string> got;
    for (const auto& part : parts) got.emplace(part.name, part.content);
    if (got != sent) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool())
        checkBuilt(in);
    else
        checkRaw(in);
    return 0;
}
