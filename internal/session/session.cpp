/*
 * Keeps a visitor's values in a signed cookie and reads them back. Saving turns the value map into
 * MessagePack and base64url, joins it to a timestamp and a MAC, and encodes the whole once more.
 * Decoding undoes these steps in reverse and reads the values only after the MAC and the age have
 * passed. A Registry holds the first result for each name during one request, so a change made to
 * that session is seen by later gets. makeStore picks the signing key and checks the length of
 * configured keys before a Store exists.
 */
#include "internal/session/session.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>

#include "internal/platform/crypto.h"

namespace session {

namespace {

using Values = std::map<std::string, nlohmann::json>;

// The value map travels as MessagePack: unlike JSON text it carries any byte sequence in a text
// value unchanged, so a user name round-trips exactly whatever bytes it holds.
platform::Result<std::string> serialise(const Values& values) {
    // The JSON library reports failure by throwing, so the exception is turned into a failed
    // result here and in deserialise.
    try {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, value] : values) object[key] = value;
        std::vector<std::uint8_t> bytes = nlohmann::json::to_msgpack(object);
        return std::string(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& e) {
        return platform::fail(std::string("session: cannot serialise the values: ") + e.what());
    }
}

platform::Result<Values> deserialise(std::string_view bytes) {
    try {
        nlohmann::json object = nlohmann::json::from_msgpack(bytes);
        // Valid MessagePack may also be a bare number or an array, which has no keys to copy.
        if (!object.is_object()) return platform::fail("session: the values are not a map");
        Values values;
        for (auto& [key, value] : object.items()) values[key] = value;
        return values;
    } catch (const nlohmann::json::exception& e) {
        return platform::fail(std::string("session: cannot deserialise the values: ") + e.what());
    }
}

std::optional<std::int64_t> parseTimestamp(std::string_view text) {
    // One leading plus is dropped because from_chars does not accept it: "+17" reads as 17, while
    // "++17" gives nothing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number has to fill the whole text. "17x" stops at the x and a value beyond 64 bits sets
    // ec, and both give nothing.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The standard logger's line: local date and time, a blank, the message.
void logLine(const platform::Clock& clock, std::string_view message) {
    platform::CivilTime t = platform::civil(clock.now());
    std::string line = fmt::format("{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d} {}\n", t.date.year,
                                   t.date.month, t.date.day, t.hour, t.minute, t.second, message);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

bool Session::boolValue(const std::string& key) const {
    auto it = values_.find(key);
    // get would throw on a value of another type, so the type is checked first.
    if (it == values_.end() || !it->second.is_boolean()) return false;
    return it->second.get<bool>();
}

std::string Session::textValue(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->second.is_string()) return {};
    return it->second.get<std::string>();
}

Store::Store(std::string key, const platform::Clock& clock, std::optional<std::string> previousKey)
    : mac_(key), clock_(&clock) {
    // Left empty when no previous key is given, which makes decode skip its second check.
    if (previousKey) previous_.emplace(*previousKey);
}

platform::Result<std::string> Store::encode(std::string_view name, const Values& values) const {
    auto payload = serialise(values);
    if (!payload) return std::unexpected(payload.error());
    // The base64url alphabet has no '|', so the separators added below cannot be confused with the
    // payload.
    std::string b = crypto::base64UrlEncode(*payload);
    std::string stamp = std::to_string(clock_->now().unixSeconds());
    std::string signedPart = stamp + "|" + b;
    // The cookie's name is signed but not stored in the value, so a value made for one name does
    // not verify under another. For the name "a" at 1700000000 the signed text is "a|1700000000|"
    // and the payload.
    std::string mac = mac_.sign(std::string(name) + "|" + signedPart);
    std::string value = crypto::base64UrlEncode(signedPart + "|" + mac);
    // The limit applies to the final text, and the values are base64 encoded twice by then: 900
    // bytes become 1200 characters, then more than 1600 with the stamp and the MAC.
    if (value.size() > kMaxLength) return platform::fail("session: the value is too long");
    return value;
}

platform::Result<Values> Store::decode(std::string_view name, std::string_view value) const {
    if (value.size() > kMaxLength) return platform::fail("session: the value is too long");
    auto decoded = crypto::base64UrlDecode(value);
    if (!decoded)
        return platform::wrap("session: the value could not be decoded: ", decoded.error());

    // The views cut below point into decoded, which has to stay alive until the function returns.
    std::string_view text = *decoded;
    std::size_t first = text.find('|');
    // When no first '|' is found the search must not go on, since npos + 1 wraps to 0 and would
    // start again at the front.
    std::size_t second = first == std::string_view::npos ? first : text.find('|', first + 1);
    if (second == std::string_view::npos) return platform::fail("session: the value is not valid");
    std::string_view stamp = text.substr(0, first);
    std::string_view payload = text.substr(first + 1, second - first - 1);
    // Everything after the second '|' belongs to the MAC, so a MAC that contains this byte is
    // still read whole.
    std::string_view mac = text.substr(second + 1);

    std::string signedText = std::string(name) + "|" + std::string(text.substr(0, second));
    // An empty expectation (no MAC could be made) verifies nothing, not even an empty MAC.
    auto signedBy = [&](const crypto::HmacSha256& key) {
        std::string expected = key.sign(signedText);
        return !expected.empty() && crypto::constantTimeEqual(expected, mac);
    };
    // The previous key is tried only when the current one does not match.
    if (!signedBy(mac_) && !(previous_ && signedBy(*previous_)))
        return platform::fail("session: the value is not valid");

    auto t = parseTimestamp(stamp);
    if (!t) return platform::fail("session: invalid timestamp");
    // With the clock at 1702592000, the stamp 1700000000 still passes and 1699999999 has expired.
    if (*t < clock_->now().unixSeconds() - kMaxAgeSeconds)
        return platform::fail("session: expired timestamp");

    auto bytes = crypto::base64UrlDecode(payload);
    if (!bytes) return platform::wrap("session: the payload could not be decoded: ", bytes.error());
    return deserialise(*bytes);
}

GetResult Store::get(const http::Request& req, std::string_view name) const {
    // The early returns hand out this empty session with the default options, so a caller has a
    // usable session even when error is set.
    GetResult result{Session(std::string(name), defaults_), std::nullopt};
    std::optional<std::string> cookie = http::cookieValue(req, name);
    if (!cookie) return result;
    auto values = decode(name, *cookie);
    if (!values) {
        result.error = values.error();
        return result;
    }
    // Only the values come from the cookie. A request carries no cookie attributes, so the options
    // stay the defaults.
    result.session.values_ = std::move(*values);
    result.session.isNew_ = false;
    return result;
}

platform::Result<void> Store::save(const http::Request&, http::Response& res,
                                   const Session& session) const {
    // encode stamps the current time, so each save starts the age limit anew.
    auto value = encode(session.name(), session.values());
    if (!value) return std::unexpected(value.error());
    res.addHeader("Set-Cookie", setCookieHeader(session.name(), *value, session.options(),
                                                clock_->now().unixSeconds()));
    return {};
}

std::string setCookieHeader(std::string_view name, std::string_view value, const Options& options,
                            std::int64_t nowUnixSeconds) {
    std::string out = fmt::format("{}={}", name, value);
    if (!options.path.empty()) out += "; Path=" + options.path;
    if (!options.domain.empty()) out += "; Domain=" + options.domain;
    // A maxAge of 0 writes neither Expires nor Max-Age. With 604800 at 1700000000, Expires is the
    // date of 1700604800.
    if (options.maxAge > 0) {
        out += "; Expires=" + platform::formatHTTPDate(nowUnixSeconds + options.maxAge);
        out += fmt::format("; Max-Age={}", options.maxAge);
    } else if (options.maxAge < 0) {
        // One second after the epoch: a moment every browser takes as long past.
        out += "; Expires=" + platform::formatHTTPDate(1);
        out += "; Max-Age=0";
    }
    if (options.httpOnly) out += "; HttpOnly";
    if (options.secure) out += "; Secure";
    switch (options.sameSite) {
        case SameSite::NotSet:
            break;
        case SameSite::Lax:
            out += "; SameSite=Lax";
            break;
        case SameSite::Strict:
            out += "; SameSite=Strict";
            break;
        case SameSite::None:
            out += "; SameSite=None";
            break;
    }
    if (options.partitioned) out += "; Partitioned";
    return out;
}

// A std::map keeps references valid while entries are added, so a caller may hold one result and
// ask for another name.
GetResult& Registry::get(std::string_view name) {
    auto it = sessions_.find(name);
    if (it == sessions_.end())
        it = sessions_.emplace(std::string(name), store_.get(req_, name)).first;
    return it->second;
}

namespace {

// A key of 31 bytes fails and one of 32 passes. The message names the setting and leaves out the
// key itself.
platform::Result<void> checkKeyLength(const std::string& key, std::string_view setting) {
    if (key.size() < 32)
        return platform::fail(fmt::format(
            "session key: {} is shorter than 32 bytes; set it to a secret of at least 32 bytes",
            setting));
    return {};
}

}  // namespace

platform::Result<std::unique_ptr<Store>> makeStore(const std::optional<std::string>& key,
                                                   const std::optional<std::string>& previousKey,
                                                   const platform::Clock& clock,
                                                   const crypto::RandomSource& random) {
    std::optional<std::string> previous;
    // An empty setting counts as not set. A previous key that is too short fails the call even
    // when the signing key is good.
    if (previousKey && !previousKey->empty()) {
        if (auto r = checkKeyLength(*previousKey, "QUILLMERE_PREVIOUS_SESSION_KEY"); !r)
            return std::unexpected(r.error());
        previous = *previousKey;
    }
    if (key && !key->empty()) {
        if (auto r = checkKeyLength(*key, "QUILLMERE_SESSION_KEY"); !r)
            return std::unexpected(r.error());
        return std::make_unique<Store>(*key, clock, std::move(previous));
    }
    // A drawn key exists only in this store, so after a restart without a configured key the
    // cookies it signed no longer verify.
    auto drawn = crypto::randomBytes(32, random);
    if (!drawn) {
        logLine(clock, "Warning: Using static session key. Generate a secure key for production!");
        return platform::fail(
            "session key: the secure random source failed and QUILLMERE_SESSION_KEY is not "
            "set; set it to a secret of at least 32 bytes");
    }
    return std::make_unique<Store>(std::move(*drawn), clock, std::move(previous));
}

}  // namespace session
