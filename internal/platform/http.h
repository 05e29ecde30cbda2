#pragma once
// The HTTP plumbing the handlers see: request/response types, form and query reading, and the
// standard answers (plain-text errors, redirects, pages, JSON).
#include <httplib.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace http {

using Request = httplib::Request;
using Response = httplib::Response;
using Handler = std::function<void(const Request&, Response&)>;

// The plain-text error answer: message + "\n", text/plain; charset=utf-8, nosniff.
void errorAnswer(Response& res, int status, std::string_view message);
// 303 See Other (or the given status) to a location.
void redirect(Response& res, std::string_view location, int status = 303);
// 200 with Content-Type "text/html; charset=utf-8".
void htmlAnswer(Response& res, std::string body);
// 200 with Content-Type "application/json".
void jsonAnswer(Response& res, std::string body);

// A form value as sent: the URL-encoded body first, then the query string, then a multipart
// body; the first value found counts; empty when absent.
std::string formValue(const Request& req, std::string_view name);
// The first value of a query parameter, percent-decoded ("+" reads as a blank); empty when
// absent.
std::string queryValue(const Request& req, std::string_view name);
// The value of the first cookie of that name in the Cookie header, if any.
std::optional<std::string> cookieValue(const Request& req, std::string_view name);

// Percent-decoding of a query component ("+" is a blank). Invalid escapes stay as they are.
std::string decodeQueryComponent(std::string_view s);
// Percent-encoding of everything but unreserved characters and those in `keep`.
std::string percentEncode(std::string_view s, std::string_view keep = {});
// Percent-encoding of one path segment (everything but unreserved characters).
std::string encodePathSegment(std::string_view s);
// Percent-encoding of a query value (everything but unreserved characters).
std::string encodeQueryValue(std::string_view s);

}  // namespace http
