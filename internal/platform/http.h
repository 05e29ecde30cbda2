#pragma once
// The HTTP types the handlers see — header fields, request, response, handler — with form,
// query and cookie reading and the standard answers (plain-text errors, redirects, pages, JSON).
// The listener (http_server.h, http_connection.h) fills the request and writes the response.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/html.h"
#include "internal/platform/http_status.h"
#include "internal/platform/result.h"
#include "internal/platform/url.h"

namespace http {

// Header fields in the order they were added; names compare without regard to case. A name may
// occur several times (Cookie, Set-Cookie). Requests carry a few dozen fields at most, so a flat
// list searched in order beats any map.
class Headers {
  public:
    struct Field {
        std::string name;
        std::string value;
    };

    // Appends a field, keeping those of the same name.
    void add(std::string name, std::string value);
    // Replaces every field of that name with this one.
    void set(std::string_view name, std::string value);
    void remove(std::string_view name);
    void clear() { fields_.clear(); }

    // The value of the index-th field of that name (in order), or none.
    std::optional<std::string_view> find(std::string_view name, std::size_t index = 0) const;
    // As find(), the empty text when there is no such field.
    std::string_view value(std::string_view name, std::size_t index = 0) const {
        return find(name, index).value_or(std::string_view{});
    }
    std::size_t count(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name).has_value(); }

    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }

  private:
    std::vector<Field> fields_;
};

// One part of a multipart/form-data body.
struct FormPart {
    std::string name;
    // Set for a file upload; such a part is no form value.
    std::string filename;
    std::string contentType;
    std::string content;
};

// The parts of a multipart/form-data body in the order they were sent.
class MultipartForm {
  public:
    void add(FormPart part) { parts_.push_back(std::move(part)); }
    // The first part of that name, or null.
    const FormPart* find(std::string_view name) const;
    std::size_t size() const { return parts_.size(); }
    bool empty() const { return parts_.empty(); }
    auto begin() const { return parts_.begin(); }
    auto end() const { return parts_.end(); }

  private:
    std::vector<FormPart> parts_;
};

struct Request {
    std::string method;
    // As sent in the request line, for example "/portfolio/7?x=1".
    std::string target;
    // The target's path, percent-decoded.
    std::string path;
    // The target's query string after "?", as sent (not decoded); empty without one.
    std::string query;
    // "HTTP/1.1" or "HTTP/1.0".
    std::string version = "HTTP/1.1";
    Headers headers;
    std::string body;
    // The parts of a multipart/form-data body; empty for any other body.
    MultipartForm multipart;
    std::string remoteAddress;
    int remotePort = -1;

    // The first value of a header field, empty when absent.
    std::string_view header(std::string_view name) const { return headers.value(name); }
};

// Writes a streamed body piece by piece into the sink, which fails once the visitor is gone.
using BodyWriter = std::function<platform::Result<void>(const html::Sink& sink)>;

struct Response {
    int status = 200;
    Headers headers;
    std::string body;
    // Set for an answer that is sent while it is made (chunked); `body` stays empty then. Once
    // the first piece is out the status can no longer change.
    BodyWriter stream;

    // Replaces the field of that name.
    void setHeader(std::string_view name, std::string value) {
        headers.set(name, std::move(value));
    }
    void addHeader(std::string name, std::string value) {
        headers.add(std::move(name), std::move(value));
    }
    // The body and its Content-Type.
    void setBody(std::string content, std::string contentType);
    // A body made while it is sent, with its Content-Type.
    void streamBody(std::string contentType, BodyWriter writer);
    // Forgets the headers and body of a half-made answer.
    void reset();
};

using Handler = std::function<void(const Request&, Response&)>;

// The plain-text error answer: message + "\n", text/plain; charset=utf-8, nosniff.
void errorAnswer(Response& res, int status, std::string_view message);
// 303 See Other (or the given status) to a location.
void redirect(Response& res, std::string_view location, int status = kStatusSeeOther);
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

}  // namespace http
