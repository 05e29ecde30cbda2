/*
 * Drives a web application over one HTTP client and carries the session cookie from answer to
 * request. signIn() has to succeed before requests count as signed in; until then they go out
 * without a cookie. The request methods add the cookie through headers() and pass the answer
 * through kept(), which takes over a renewed one.
 */
#include "browser_session.h"

#include <gtest/gtest.h>

namespace testsupport {

BrowserSession::BrowserSession(std::string host, int port)
    : client_(std::make_unique<httplib::Client>(std::move(host), port)) {
    client_->set_follow_location(false);
    client_->set_read_timeout(60, 0);
}

bool BrowserSession::signIn(const std::string& username, const std::string& password) {
    auto registered =
        client_->Post("/user/register", httplib::Params{{"username", username},
                                                        {"email", username + "@example.org"},
                                                        {"password", password}});
    // Only a missing answer counts as failure here; the status is left unchecked, so a refused
    // registration still goes on to the login, which decides.
    if (!registered) {
        ADD_FAILURE() << "register request failed";
        return false;
    }
    auto login = client_->Post("/user/login",
                               httplib::Params{{"username", username}, {"password", password}});
    if (!login || login->status != 303 || !login->has_header("Set-Cookie")) {
        ADD_FAILURE() << "login of " << username << " failed: "
                      << (login ? std::to_string(login->status) + " " + login->body : "no answer");
        return false;
    }
    std::string header = login->get_header_value("Set-Cookie");
    // Keeps the part before the first semicolon, so "sid=abc; Path=/; HttpOnly" becomes "sid=abc",
    // the form a Cookie header takes.
    cookie_ = header.substr(0, header.find(';'));
    return true;
}

httplib::Headers BrowserSession::headers() const {
    httplib::Headers h;
    if (!cookie_.empty()) h.emplace("Cookie", cookie_);
    return h;
}

// An answer that never came is passed on untouched, so callers can test for it themselves.
httplib::Result BrowserSession::kept(httplib::Result answer) {
    if (answer && answer->has_header("Set-Cookie")) {
        std::string header = answer->get_header_value("Set-Cookie");
        if (header.find("Max-Age=0") == std::string::npos)
            cookie_ = header.substr(0, header.find(';'));
    }
    return answer;
}

httplib::Result BrowserSession::get(const std::string& path) {
    return kept(client_->Get(path, headers()));
}

httplib::Result BrowserSession::visit(const std::string& path) {
    httplib::Headers h = headers();
    h.emplace("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    return kept(client_->Get(path, h));
}

httplib::Result BrowserSession::post(const std::string& path, const httplib::Params& form) {
    return kept(client_->Post(path, headers(), form));
}

httplib::Result BrowserSession::postMultipart(const std::string& path,
                                              const httplib::MultipartFormDataItems& parts) {
    return kept(client_->Post(path, headers(), parts));
}

}  // namespace testsupport
