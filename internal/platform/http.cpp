#include "internal/platform/http.h"

#include <algorithm>

namespace http {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

}  // namespace

std::string percentEncode(std::string_view s, std::string_view keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    for (unsigned char c : s) {
        if (unreserved(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

namespace {

// The first value of `name` in an application/x-www-form-urlencoded text.
std::optional<std::string> findInQuery(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        std::size_t eq = pair.find('=');
        std::string_view key = pair.substr(0, eq);
        std::string_view value =
            eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        if (decodeQueryComponent(key) == name) return decodeQueryComponent(value);
    }
    return std::nullopt;
}

std::string_view rawQuery(const Request& req) {
    std::string_view target = req.target;
    std::size_t q = target.find('?');
    return q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
}

bool isUrlEncodedForm(const Request& req) {
    std::string type = req.get_header_value("Content-Type");
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type.rfind("application/x-www-form-urlencoded", 0) == 0;
}

}  // namespace

void errorAnswer(Response& res, int status, std::string_view message) {
    res.status = status;
    res.set_header("X-Content-Type-Options", "nosniff");
    std::string body(message);
    body.push_back('\n');
    res.set_content(std::move(body), "text/plain; charset=utf-8");
}

void redirect(Response& res, std::string_view location, int status) {
    res.status = status;
    res.set_header("Location", std::string(location));
}

void htmlAnswer(Response& res, std::string body) {
    res.status = 200;
    res.set_content(std::move(body), "text/html; charset=utf-8");
}

void jsonAnswer(Response& res, std::string body) {
    res.status = 200;
    res.set_content(std::move(body), "application/json");
}

std::string formValue(const Request& req, std::string_view name) {
    if (isUrlEncodedForm(req))
        if (auto v = findInQuery(req.body, name)) return *v;
    if (auto v = findInQuery(rawQuery(req), name)) return *v;
    if (auto it = req.files.find(std::string(name));
        it != req.files.end() && it->second.filename.empty())
        return it->second.content;
    return {};
}

std::string queryValue(const Request& req, std::string_view name) {
    return findInQuery(rawQuery(req), name).value_or(std::string{});
}

std::optional<std::string> cookieValue(const Request& req, std::string_view name) {
    std::size_t count = req.get_header_value_count("Cookie");
    for (std::size_t i = 0; i < count; ++i) {
        std::string line = req.get_header_value("Cookie", i);
        std::string_view rest = line;
        while (!rest.empty()) {
            std::size_t semi = rest.find(';');
            std::string_view part = rest.substr(0, semi);
            rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
            while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
            while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
            std::size_t eq = part.find('=');
            if (eq == std::string_view::npos || part.substr(0, eq) != name) continue;
            std::string_view value = part.substr(eq + 1);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
    }
    return std::nullopt;
}

std::string decodeQueryComponent(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
                   hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string encodePathSegment(std::string_view s) {
    return percentEncode(s);
}
std::string encodeQueryValue(std::string_view s) {
    return percentEncode(s);
}

}  // namespace http
