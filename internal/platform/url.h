#pragma once
// The one URL codec of the system: percent-decoding of paths, decoding of query strings and
// URL-encoded form bodies, and percent-encoding of paths, path segments and query values.
#include <optional>
#include <string>
#include <string_view>

namespace http {

// %XX escapes decoded; anything else, invalid escapes included, stays as it is. For paths,
// where "+" is an ordinary character.
std::string percentDecode(std::string_view s);
// Percent-decoding of a query or form component: as percentDecode, and "+" reads as a blank.
std::string decodeQueryComponent(std::string_view s);
// The first value of `name` in an application/x-www-form-urlencoded text ("a=1&b=2", also a
// query string), decoded; none when the name does not occur. A name without "=" has the empty
// value.
std::optional<std::string> findFormValue(std::string_view form, std::string_view name);

// Percent-encoding of everything but unreserved characters and those in `keep`.
std::string percentEncode(std::string_view s, std::string_view keep = {});
// Percent-encoding of one path segment (everything but unreserved characters).
std::string encodePathSegment(std::string_view s);
// Percent-encoding of a query value (everything but unreserved characters).
std::string encodeQueryValue(std::string_view s);
// A query string as a client sent it, fit for a header value: every printable ASCII character
// stays as it is, bytes beyond ASCII are escaped (control bytes and blanks never reach a query
// the listener accepted).
std::string encodeRawQuery(std::string_view query);
// Percent-encoding of a whole path: the "/" between segments and the sub-delimiters a path may
// hold stay, everything else that is not unreserved is escaped.
std::string encodePath(std::string_view path);

}  // namespace http
