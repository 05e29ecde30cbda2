#include "internal/platform/same_site.h"

#include <optional>
#include <string>
#include <string_view>

#include "internal/platform/text.h"

namespace http {

namespace {

// "host[:port]" of "scheme://host[:port][/...]", the default port of the scheme left out; nothing
// when the text names no host.
std::optional<std::string> authorityOf(std::string_view url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
    const std::string_view scheme = url.substr(0, schemeEnd);
    std::string_view rest = url.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.empty() || rest.find('@') != std::string_view::npos) return std::nullopt;
    std::string authority(rest);
    if ((platform::equalsNoCase(scheme, "http") && authority.ends_with(":80")) ||
        (platform::equalsNoCase(scheme, "https") && authority.ends_with(":443")))
        authority.erase(authority.rfind(':'));
    return authority;
}

// The Host field with a default port left out (browsers leave it out of Origin).
std::string_view hostOf(std::string_view host) {
    for (std::string_view port : {":80", ":443"})
        if (host.ends_with(port)) return host.substr(0, host.size() - port.size());
    return host;
}

}  // namespace

bool comesFromOtherSite(const Request& req) {
    if (req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS") return false;
    std::string_view from = req.header("Origin");
    if (from.empty()) from = req.header("Referer");
    if (from.empty()) return false;
    const auto authority = authorityOf(from);
    return !authority || !platform::equalsNoCase(*authority, hostOf(req.header("Host")));
}

}  // namespace http
