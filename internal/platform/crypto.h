#pragma once
// The cryptographic building blocks of sessions and accounts: secure random bytes, HMAC-SHA256,
// base64url, constant-time comparison and bcrypt password hashes.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "internal/platform/result.h"

namespace crypto {

// A source of secure random bytes: it fills the buffer and returns true, or returns false when it
// cannot. The program draws from systemRandom(); like the clock, the source is handed in where
// it is used, so that a test can hand in one that fails.
using RandomSource = std::function<bool(unsigned char* buffer, std::size_t count)>;
// The operating system's secure random source, for the life of the process.
const RandomSource& systemRandom();
// `count` bytes from `source`; fails when the source fails.
platform::Result<std::string> randomBytes(std::size_t count, const RandomSource& source);

// HMAC-SHA256 under one key, set up once. Every request verifies its session cookie: the
// one-shot HMAC() looked the algorithm and the digest up by name on each call, behind the
// library's global locks, which was a tenth of a signed-in page's CPU time and did not scale
// with threads. A kept context only hashes. sign() may be called from many threads at once.
class HmacSha256 {
  public:
    explicit HmacSha256(std::string_view key);
    ~HmacSha256();
    HmacSha256(HmacSha256&&) noexcept;
    HmacSha256& operator=(HmacSha256&&) noexcept;

    // The 32 raw bytes of HMAC-SHA256(key, data).
    std::string sign(std::string_view data) const;

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// The 32 raw bytes of HMAC-SHA256(key, data), for a key used once.
std::string hmacSha256(std::string_view key, std::string_view data);

// The 48 raw bytes of SHA-384(data).
std::string sha384(std::string_view data);

// base64 with the URL-safe alphabet ("-" and "_") and "=" padding.
std::string base64UrlEncode(std::string_view bytes);
// base64 with the standard alphabet ("+" and "/") and "=" padding.
std::string base64Encode(std::string_view bytes);
// The strict inverse: the length must be a multiple of four, padding only at the end, no
// character outside the alphabet and no stray bits in the last group.
platform::Result<std::string> base64UrlDecode(std::string_view text);

// True when both are equal; the time taken depends only on the lengths, never on where the
// first difference lies.
bool constantTimeEqual(std::string_view a, std::string_view b);

// bcrypt only reads the first 72 bytes of a password; longer ones are refused rather than
// silently cut short.
inline constexpr std::size_t kBcryptMaxPasswordBytes = 72;
inline constexpr int kBcryptDefaultCost = 10;

// The 60-character "$2a$" hash of the password with a fresh 16-byte salt from `random`. Fails for
// a password longer than 72 bytes, one containing a NUL byte, or when the random source fails.
platform::Result<std::string> bcryptHash(std::string_view password, const RandomSource& random,
                                         int cost = kBcryptDefaultCost);
// True when the password matches a "$2a$", "$2b$" or "$2y$" hash; false for a mismatch and for
// anything that is not a readable bcrypt hash.
bool bcryptVerify(std::string_view password, std::string_view hash);

}  // namespace crypto
