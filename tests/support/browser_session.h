#pragma once
// A signed-in browser for tests of the portfolio pages: registers through the real
// "/user/register" route, logs in through "/user/login" and sends the session cookie it got with
// every later request. Redirects are not followed, so each answer is seen as sent.
#include <httplib.h>

#include <memory>
#include <string>

namespace testsupport {

class BrowserSession {
  public:
    // A guest until signIn() succeeds.
    BrowserSession(std::string host, int port);

    // Registers the user (an existing one is fine) and logs in; false with a test failure
    // recorded when the login does not answer 303 with a cookie.
    bool signIn(const std::string& username, const std::string& password = "geheim-123");

    httplib::Result get(const std::string& path);
    // A GET as a browser following a link sends it, asking for HTML.
    httplib::Result visit(const std::string& path);
    httplib::Result post(const std::string& path, const httplib::Params& form);
    // A multipart/form-data POST, as a form with a file field sends it.
    httplib::Result postMultipart(const std::string& path,
                                  const httplib::MultipartFormDataItems& parts);

    const std::string& cookie() const { return cookie_; }

  private:
    httplib::Headers headers() const;
    // A cookie the server sets anew replaces the one sent, as in a browser. One it deletes is
    // kept, so that a test can send it again and see it refused.
    httplib::Result kept(httplib::Result answer);

    std::unique_ptr<httplib::Client> client_;
    std::string cookie_;
};

}  // namespace testsupport
