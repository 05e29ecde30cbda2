/*
 * Implements the header list, the form, query and cookie lookups, and the standard answers.
 * Lookups scan in the order of arrival, so the first match wins. The text, HTML and JSON answers
 * set a status and go through setBody(), which together with streamBody() ensures that a response
 * carries either a fixed body or a stream, not both.
 */
#include "internal/platform/http.h"

#include <algorithm>

#include "internal/platform/text.h"

namespace http {

using platform::equalsNoCase;

void Headers::add(std::string name, std::string value) {
    fields_.push_back({std::move(name), std::move(value)});
}

// The new field goes to the end of the list. `name` is read again after remove(), so it must not
// view a field stored here.
void Headers::set(std::string_view name, std::string value) {
    remove(name);
    fields_.push_back({std::string(name), std::move(value)});
}

void Headers::remove(std::string_view name) {
    std::erase_if(fields_, [&](const Field& f) { return equalsNoCase(f.name, name); });
}

// `index` counts down only on a matching name: for index 1 in Cookie, Host, Cookie the last field
// is returned. The view points into the list and is invalid once that field is changed or removed.
std::optional<std::string_view> Headers::find(std::string_view name, std::size_t index) const {
    for (const Field& f : fields_)
        if (equalsNoCase(f.name, name) && index-- == 0) return f.value;
    return std::nullopt;
}

std::size_t Headers::count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(fields_.begin(), fields_.end(),
                      [&](const Field& f) { return equalsNoCase(f.name, name); }));
}

// Unlike header names, part names are compared exactly. The pointer holds only until another part
// is added.
const FormPart* MultipartForm::find(std::string_view name) const {
    for (const FormPart& p : parts_)
        if (p.name == name) return &p;
    return nullptr;
}

void Response::setBody(std::string content, std::string contentType) {
    body = std::move(content);
    stream = nullptr;
    headers.set("Content-Type", std::move(contentType));
}

void Response::streamBody(std::string contentType, BodyWriter writer) {
    body.clear();
    stream = std::move(writer);
    headers.set("Content-Type", std::move(contentType));
}

// The status is left as it was; the answer helpers set their own.
void Response::reset() {
    headers.clear();
    body.clear();
    stream = nullptr;
}

// Headers set earlier stay in place, apart from the two replaced here; call reset() first to be
// rid of them.
void errorAnswer(Response& res, int status, std::string_view message) {
    res.status = status;
    res.setHeader("X-Content-Type-Options", "nosniff");
    std::string body(message);
    body.push_back('\n');
    res.setBody(std::move(body), "text/plain; charset=utf-8");
}

void redirect(Response& res, std::string_view location, int status) {
    res.status = status;
    res.setHeader("Location", std::string(location));
}

void htmlAnswer(Response& res, std::string body) {
    res.status = 200;
    res.setBody(std::move(body), "text/html; charset=utf-8");
}

void jsonAnswer(Response& res, std::string body) {
    res.status = 200;
    res.setBody(std::move(body), "application/json");
}

std::string formValue(const Request& req, std::string_view name) {
    // Comparing only the start admits parameters such as "; charset=utf-8" after the type.
    if (platform::startsWithNoCase(req.header("Content-Type"), "application/x-www-form-urlencoded"))
        if (auto v = findFormValue(req.body, name)) return *v;
    if (auto v = findFormValue(req.query, name)) return *v;
    // Only the first part of that name is considered; if it is a file upload, the result is empty.
    if (const FormPart* part = req.multipart.find(name); part && part->filename.empty())
        return part->content;
    return {};
}

std::string queryValue(const Request& req, std::string_view name) {
    return findFormValue(req.query, name).value_or(std::string{});
}

std::optional<std::string> cookieValue(const Request& req, std::string_view name) {
    for (const Headers::Field& field : req.headers) {
        if (!equalsNoCase(field.name, "Cookie")) continue;
        std::string_view rest = field.value;
        while (!rest.empty()) {
            std::size_t semi = rest.find(';');
            std::string_view part = rest.substr(0, semi);
            // The test for npos is needed: npos + 1 wraps to 0, so the last pair would be read
            // over and over.
            rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
            while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
            while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
            std::size_t eq = part.find('=');
            // Cookie names are compared with regard to case, and a piece without "=" is skipped.
            if (eq == std::string_view::npos || part.substr(0, eq) != name) continue;
            std::string_view value = part.substr(eq + 1);
            // At least two characters are required, so that a lone quote is not taken for both the
            // opening and the closing one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
    }
    return std::nullopt;
}

}  // namespace http
