/*
 * Wraps one keep-alive client and a single cookie: each request sends the stored cookie and each
 * answer may replace it. Logging in is thus just two form posts, after which get and post act as
 * that user.
 */
#include "visitor.h"

#include "internal/platform/http.h"

namespace testsupport {

std::string encodeForm(const Form& form) {
    std::string body;
    for (const auto& [k, v] : form) {
        // The separator goes before each pair but the first, so an empty form gives an empty body.
        if (!body.empty()) body.push_back('&');
        body += http::encodeQueryValue(k) + "=" + http::encodeQueryValue(v);
    }
    return body;
}

Visitor::Visitor(std::string host, int port)
    : client_(std::make_unique<httplib::Client>(std::move(host), port)) {
    client_->set_follow_location(false);
    client_->set_read_timeout(60, 0);
    client_->set_keep_alive(true);
}

httplib::Headers Visitor::headers() const {
    httplib::Headers h;
    if (!cookie_.empty()) h.emplace("Cookie", cookie_);
    return h;
}

void Visitor::keepCookie(const httplib::Result& r) {
    // A failed request or an answer without a cookie leaves the stored one in place.
    if (!r || !r->has_header("Set-Cookie")) return;
    std::string header = r->get_header_value("Set-Cookie");
    // Only the name and value are sent back: "id=abc; Path=/" is kept as "id=abc". Without a
    // semicolon find gives npos and the whole header is kept.
    cookie_ = header.substr(0, header.find(';'));
}

httplib::Result Visitor::get(const std::string& path) {
    auto r = client_->Get(path, headers());
    keepCookie(r);
    return r;
}

httplib::Result Visitor::post(const std::string& path, const Form& form) {
    auto r = client_->Post(path, headers(), encodeForm(form), "application/x-www-form-urlencoded");
    keepCookie(r);
    return r;
}

bool Visitor::signUpAndLogIn(const std::string& username, const std::string& password) {
    (void)post(
        "/user/register",
        {{"username", username}, {"email", username + "@example.org"}, {"password", password}});
    // The registration's answer is ignored, since the name may already exist; the login alone
    // decides. It counts as successful only with a 303 and a cookie in hand.
    auto r = post("/user/login", {{"username", username}, {"password", password}});
    return r && r->status == 303 && !cookie_.empty();
}

}  // namespace testsupport
