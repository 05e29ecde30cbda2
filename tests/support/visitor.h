#pragma once
// A visitor of the real server: an HTTP client that keeps the session cookie it was given, so a
// test can register, log in and then use the site as that user.
#include <httplib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Form = std::vector<std::pair<std::string, std::string>>;

class Visitor {
  public:
    Visitor(std::string host, int port);

    httplib::Result get(const std::string& path);
    // An application/x-www-form-urlencoded POST.
    httplib::Result post(const std::string& path, const Form& form);
    // Registers (if needed) and logs in; the session cookie is kept for later requests.
    bool signUpAndLogIn(const std::string& username, const std::string& password = "geheim-123");

    const std::string& cookie() const { return cookie_; }
    void setCookie(std::string cookie) { cookie_ = std::move(cookie); }

  private:
    void keepCookie(const httplib::Result& r);
    httplib::Headers headers() const;

    std::unique_ptr<httplib::Client> client_;
    std::string cookie_;
};

// "a=1&b=2" with every name and value percent-encoded.
std::string encodeForm(const Form& form);

}  // namespace testsupport
