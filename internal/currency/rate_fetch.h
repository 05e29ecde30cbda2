#pragma once
// What both currency modules do with the answer of a rate service: the same checks in the same
// order, with messages that name the service that answered.
#include <fmt/format.h>

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "internal/platform/http_client.h"
#include "internal/platform/json_read.h"
#include "internal/platform/result.h"

namespace util::ratefetch {

// How every request to a rate service introduces itself.
inline constexpr const char* kUserAgent = "Quillmere/1.0";

// How the messages name a service.
struct Service {
    std::string_view prefix;  // before "request", "response", "JSON", "API"
    std::string_view rate;    // what a failed fetch failed to get
};

// The rate service; the full program's stand-in when the historical service refuses a date.
inline constexpr Service kRateService{"", "exchange rate"};
inline constexpr Service kFallbackService{"fallback ", "fallback rate"};

// The error of a request that got no answer.
std::unexpected<platform::Error> requestFailed(const platform::httpclient::Failure& failure,
                                               const Service& service);
// The error of an answer whose status is not 200.
std::unexpected<platform::Error> statusFailed(int status, const Service& service);

// The rate service's answer, latest and historical alike: {"base": "USD", "date": "2025-07-04",
// "rates": {"EUR": 0.92, ...}}; only "rates" is used.
struct RateServiceAnswer {
    std::string base;
    std::string date;
    std::map<std::string, double> rates;
};

template <class Source>
platform::Result<void> read(const Source& v, RateServiceAnswer& out, const json::Path& at) {
    return json::readObject(v, at, json::member("base", out.base), json::member("date", out.date),
                            json::member("rates", out.rates));
}

// The rate into `toCurrency` from the "rates" of an answer with status 200, read as `Answer`,
// the record of the service that answered.
template <class Answer>
platform::Result<double> rateIn(const platform::httpclient::Answer& answer,
                                const std::string& toCurrency, const Service& service) {
    if (answer.readError)
        return platform::fail(
            platform::ErrorKind::Unavailable,
            fmt::format("error reading {}response: {}", service.prefix, *answer.readError));
    auto parsed = json::decode<Answer>(answer.body);
    if (!parsed)
        return platform::fail(
            platform::ErrorKind::Unavailable,
            fmt::format("error parsing {}JSON: {}", service.prefix, parsed.error().message));
    auto it = parsed->rates.find(toCurrency);
    if (it == parsed->rates.end())
        return platform::fail(
            platform::ErrorKind::Unavailable,
            fmt::format("currency {} not found in {}response", toCurrency, service.prefix));
    return it->second;
}

}  // namespace util::ratefetch
