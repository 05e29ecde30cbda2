// The session cookie decoder. Raw cookie values from a visitor must never verify or crash; and
// since a forged value never gets past the signature, the payload reader behind it is fuzzed
// with values signed under the store's own key. Whatever verifies must encode back to a value
// that decodes to the same map.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "internal/platform/crypto.h"
#include "internal/session/session.h"

namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr std::int64_t kNow = 1700000000;

class FixedClock final : public platform::Clock {
  public:
    platform::Time now() const override { return {kNow * 1000000000LL, 0}; }
};

const session::Store& store() {
    static const FixedClock clock;
    static const session::Store s(kKey, clock);
    return s;
}

// Compared as their MessagePack bytes: a NaN value is never equal to itself as a document.
std::vector<std::uint8_t> bytesOf(const std::map<std::string, nlohmann::json>& values) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : values) object[key] = value;
    return nlohmann::json::to_msgpack(object);
}

void roundTrip(const std::map<std::string, nlohmann::json>& values) {
    auto encoded = store().encode(session::kCookieName, values);
    if (!encoded) return;  // too long for a cookie
    auto again = store().decode(session::kCookieName, *encoded);
    if (!again || bytesOf(*again) != bytesOf(values)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string name(session::kCookieName);
    if (in.ConsumeBool()) {
        std::string cookie = in.ConsumeRemainingBytesAsString();
        if (store().decode(name, cookie)) std::abort();  // forged, yet verified
        http::Request req;
        req.headers.add("Cookie", name + "=" + cookie);
        auto got = store().get(req, name);
        if (got.session.boolValue("authenticated")) std::abort();
        return 0;
    }
    std::string stamp = std::to_string(kNow - in.ConsumeIntegralInRange<std::int64_t>(-100, 100));
    std::string payload = crypto::base64UrlEncode(in.ConsumeRemainingBytesAsString());
    std::string signedPart = stamp + "|" + payload;
    std::string value = crypto::base64UrlEncode(signedPart + "|" +
                                                crypto::hmacSha256(kKey, name + "|" + signedPart));
    auto values = store().decode(name, value);
    if (values) roundTrip(*values);
    return 0;
}
