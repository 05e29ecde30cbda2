#pragma once
// The signed-cookie session store. A visitor's session lives entirely in one cookie: its values
// are serialised, signed with HMAC-SHA256 under the process's key, and checked again on every
// request. Nothing is encrypted and nothing is kept on the server.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "internal/platform/crypto.h"
#include "internal/platform/http.h"
#include "internal/platform/result.h"
#include "internal/platform/time.h"

namespace session {

inline constexpr std::string_view kCookieName = "tavro_session";
// A correctly signed value is accepted up to this age, whatever the cookie's own lifetime.
inline constexpr std::int64_t kMaxAgeSeconds = 2592000;  // 30 days
inline constexpr std::size_t kMaxLength = 4096;          // characters of the encoded value
inline constexpr int kDefaultCookieMaxAge = 604800;      // 7 days

enum class SameSite { NotSet, Lax, Strict, None };

// The attributes of the cookie written on save. Every session starts with the store's defaults
// and may change its own copy for one response (logout sets maxAge to -1).
struct Options {
    std::string path = "/";
    std::string domain;                 // empty: attribute left out
    int maxAge = kDefaultCookieMaxAge;  // > 0: lifetime; < 0: delete at once; 0: browser session
    bool secure = false;
    bool httpOnly = true;
    bool partitioned = false;
    // Lax keeps the cookie off posts that another site's page makes, so such a page cannot
    // create, change or delete anything in a signed-in visitor's name; following a link to
    // this site still carries it.
    SameSite sameSite = SameSite::Lax;
};

class Session {
  public:
    Session(std::string name, Options options) : name_(std::move(name)), options_(options) {}

    const std::string& name() const { return name_; }
    // Cookie sessions have no server-side identifier; this is always empty.
    const std::string& id() const { return id_; }
    bool isNew() const { return isNew_; }

    // A boolean value, false when missing or of another type.
    bool boolValue(const std::string& key) const;
    // A text value, empty when missing or of another type.
    std::string textValue(const std::string& key) const;
    void set(const std::string& key, nlohmann::json value) { values_[key] = std::move(value); }
    void erase(const std::string& key) { values_.erase(key); }
    const std::map<std::string, nlohmann::json>& values() const { return values_; }

    Options& options() { return options_; }
    const Options& options() const { return options_; }

  private:
    friend class Store;
    std::string name_;
    std::string id_;
    std::map<std::string, nlohmann::json> values_;
    Options options_;
    bool isNew_ = true;
};

// The outcome of reading a cookie: the session (new and empty when the cookie is missing or
// does not verify) and the reason a present cookie was refused.
struct GetResult {
    Session session;
    std::optional<platform::Error> error;
};

class Store {
  public:
    // The key may be any length (at least 32 bytes in practice); the clock must outlive the store.
    // Cookies signed with the previous key, if one is given, still verify (a key being rotated);
    // new ones are signed with the key alone.
    Store(std::string key, const platform::Clock& clock,
          std::optional<std::string> previousKey = std::nullopt);

    // Reads the first cookie of that name in the request. Every call decodes afresh; handlers
    // that need the same session twice in one request use a Registry.
    GetResult get(const http::Request& req, std::string_view name) const;
    // Encodes and signs the session's values and adds one Set-Cookie header with the session's
    // own options. Fails, leaving the response untouched, when the value would be too long.
    platform::Result<void> save(const http::Request& req, http::Response& res,
                                const Session& session) const;

    // The signed cookie value of a value map (exposed for tests and tools).
    platform::Result<std::string> encode(std::string_view name,
                                         const std::map<std::string, nlohmann::json>& values) const;
    platform::Result<std::map<std::string, nlohmann::json>> decode(std::string_view name,
                                                                   std::string_view value) const;

    const Options& defaults() const { return defaults_; }

  private:
    crypto::HmacSha256 mac_;
    std::optional<crypto::HmacSha256> previous_;
    const platform::Clock* clock_;
    Options defaults_;
};

// The Set-Cookie header value for a cookie value under these options at this moment.
std::string setCookieHeader(std::string_view name, std::string_view value, const Options& options,
                            std::int64_t nowUnixSeconds);

// The sessions of one request: repeated gets of a name return the same session object and the
// same error. Lives as long as the handler's call.
class Registry {
  public:
    Registry(const Store& store, const http::Request& req) : store_(store), req_(req) {}
    GetResult& get(std::string_view name);
    platform::Result<void> save(http::Response& res, const Session& session) const {
        return store_.save(req_, res, session);
    }

  private:
    const Store& store_;
    const http::Request& req_;
    std::map<std::string, GetResult, std::less<>> sessions_;
};

// --- The program's store ------------------------------------------------------------------------

// Builds the store the program holds from its start to its end. The key of the settings
// (QUILLMERE_SESSION_KEY), whenever it is set, so that every instance and every restart accept
// each other's cookies; otherwise 32 bytes from the secure random source `random`, and when that
// fails a warning on standard error and the failure. A key that is set holds at least 32 bytes;
// so does the previous key (QUILLMERE_PREVIOUS_SESSION_KEY), which only verifies.
platform::Result<std::unique_ptr<Store>> makeStore(const std::optional<std::string>& key,
                                                   const std::optional<std::string>& previousKey,
                                                   const platform::Clock& clock,
                                                   const crypto::RandomSource& random);

}  // namespace session
