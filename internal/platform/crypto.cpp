/*
 * Wraps the kernel's generator, OpenSSL and the crypt library behind functions that take and
 * return byte strings. Random bytes pass from a RandomSource through randomBytes() into the bcrypt
 * salt, and the finished hash later serves as the setting that bcryptVerify() hashes again. An
 * HmacSha256 does its key setup once in the constructor, and sign() works on copies of that state.
 * Encoder and decoder rely on one 64-character alphabet. Failures come back as an error Result, an
 * empty string or false, depending on the return type.
 */
#include "internal/platform/crypto.h"

#include <crypt.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

namespace crypto {

namespace {

// A character's position is its 6-bit value, so the order must agree with alphabetIndex(): 'a' is
// at 26, '0' at 52, '-' at 62.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Undoes kAlphabet: 'c' gives 28. Everything else gives -1, including '=', '+' and '/', which is
// how base64UrlDecode() notices padding in the wrong place.
int alphabetIndex(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// Checks the outer shape only, not the salt and hash characters. The length test comes first
// because the fixed positions read below depend on it.
bool isBcryptHash(std::string_view hash) {
    // "$2a$10$" + 22 salt characters + 31 hash characters.
    if (hash.size() != 60) return false;
    if (hash.substr(0, 3) != "$2a" && hash.substr(0, 3) != "$2b" && hash.substr(0, 3) != "$2y")
        return false;
    if (hash[3] != '$' || hash[6] != '$') return false;
    return hash[4] >= '0' && hash[4] <= '9' && hash[5] >= '0' && hash[5] <= '9';
}

}  // namespace

// The static is built on the first call, and the language makes that safe between threads. The
// lambda captures nothing, so concurrent draws share no state of their own.
const RandomSource& systemRandom() {
    // The kernel's generator, the one OpenSSL seeds from: OpenSSL's own would set up its random
    // state at start-up, half a megabyte of the idle process.
    static const RandomSource source = [](unsigned char* buffer, std::size_t count) {
        for (std::size_t filled = 0; filled < count;) {
            // getrandom() may deliver fewer bytes than asked for, so each round continues behind
            // those already filled. A count of zero makes no call and succeeds.
            ssize_t n = ::getrandom(buffer + filled, count - filled, 0);
            if (n < 0) {
                // A signal arrived before any byte was written; the same range is simply asked for
                // again.
                if (errno == EINTR) continue;
                return false;
            }
            filled += static_cast<std::size_t>(n);
        }
        return true;
    };
    return source;
}

platform::Result<std::string> randomBytes(std::size_t count, const RandomSource& source) {
    std::string out(count, '\0');
    // On failure the partly filled buffer is dropped, so a caller cannot mistake its zero bytes
    // for random ones.
    if (!source(reinterpret_cast<unsigned char*>(out.data()), count))
        return platform::fail("the secure random source failed");
    return out;
}

// Defined here to keep OpenSSL types out of the header. It owns the keyed context; null means that
// the setup failed, and freeing null does nothing.
struct HmacSha256::Context {
    EVP_MAC_CTX* keyed = nullptr;
    ~Context() { EVP_MAC_CTX_free(keyed); }
};

HmacSha256::HmacSha256(std::string_view key) : context_(std::make_unique<Context>()) {
    // The algorithm is fetched once per process; a context keyed with it per key.
    static EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    // A writable array, because the parameter constructor takes a non-const char pointer; the
    // length 0 makes it measure the string itself.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                           OSSL_PARAM_construct_end()};
    // An empty key must still be a key: a null pointer would mean "keep the previous one".
    static const unsigned char kNoKey = 0;
    // The length passed on is still key.size(), so for an empty key the placeholder byte is
    // pointed at but is not part of the key.
    const auto* bytes = key.empty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key.data());
    context_->keyed = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
    // A context that could not be keyed is dropped at once, which leaves null as the single sign
    // of failure that sign() has to test.
    if (context_->keyed && !EVP_MAC_init(context_->keyed, bytes, key.size(), params)) {
        EVP_MAC_CTX_free(context_->keyed);
        context_->keyed = nullptr;
    }
}

// Defaulted here rather than in the header, because unique_ptr can only delete a Context whose
// definition is known.
HmacSha256::~HmacSha256() = default;
// Moving leaves the source without a Context, and sign() dereferences it unchecked: assign to a
// moved-from object before signing with it again.
HmacSha256::HmacSha256(HmacSha256&&) noexcept = default;
HmacSha256& HmacSha256::operator=(HmacSha256&&) noexcept = default;

std::string HmacSha256::sign(std::string_view data) const {
    // Each MAC runs on a copy of the keyed context, so that concurrent callers share nothing
    // but the read-only original. Without a context (the library could not provide HMAC) the
    // result is empty, which never verifies.
    if (!context_->keyed) return {};
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_dup(context_->keyed);
    if (!ctx) return {};
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    std::size_t length = 0;
    // The outcome is held in a variable so that the copy is freed on both paths before returning.
    bool ok =
        EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) &&
        EVP_MAC_final(ctx, md.data(), &length, md.size());
    EVP_MAC_CTX_free(ctx);
    if (!ok) return {};
    return std::string(reinterpret_cast<const char*>(md.data()), length);
}

std::string hmacSha256(std::string_view key, std::string_view data) {
    return HmacSha256(key).sign(data);
}

// Returns an empty string when the digest fails. The buffer has room for the largest digest, and
// `length` cuts the result to the bytes written.
std::string sha384(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha384(), nullptr) != 1)
        return {};
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// Only two characters differ between the alphabets, so the URL form is made first and then
// translated: the bytes FB FF give "-_8=" and then "+/8=".
std::string base64Encode(std::string_view bytes) {
    std::string out = base64UrlEncode(bytes);
    for (char& c : out) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    return out;
}

std::string base64UrlEncode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups of four: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts matter where char is signed: a byte from 0x80 up would be extended with one
        // bits and overwrite its neighbours.
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                     static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[v >> 18 & 63]);
        out.push_back(kAlphabet[v >> 12 & 63]);
        out.push_back(kAlphabet[v >> 6 & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // Eight bits fill two characters, the second with four zero bits at its end: "M" (0x4D)
        // gives 19 and 16, so "TQ==".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out.push_back(kAlphabet[v >> 18 & 63]);
        out.push_back(kAlphabet[v >> 12 & 63]);
        out.append("==");
    } else if (rest == 2) {
        // Sixteen bits fill three characters, the last with two zero bits at its end: "Ma" becomes
        // "TWE=".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                     static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[v >> 18 & 63]);
        out.push_back(kAlphabet[v >> 12 & 63]);
        out.push_back(kAlphabet[v >> 6 & 63]);
        out.push_back('=');
    }
    return out;
}

platform::Result<std::string> base64UrlDecode(std::string_view text) {
    if (text.size() % 4 != 0) return platform::fail("illegal base64 data: incomplete group");
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        std::size_t padding = 0;
        if (last) {
            // Padding counts only at the end of the last group. In "TQ=x" the '=' is looked up
            // like any character and reported at byte 2.
            if (text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        }
        // Padded positions stay zero, so the check for stray bits sees only bits from real
        // characters.
        int v[4] = {0, 0, 0, 0};
        for (std::size_t k = 0; k < 4 - padding; ++k) {
            v[k] = alphabetIndex(text[i + k]);
            if (v[k] < 0)
                return platform::fail("illegal base64 data at input byte " + std::to_string(i + k));
        }
        // "TQ==" gives 0x4D0000, which is "M" with nothing left over; "TR==" gives 0x4D1000 and is
        // refused below.
        unsigned bits = static_cast<unsigned>(v[0]) << 18 | static_cast<unsigned>(v[1]) << 12 |
                        static_cast<unsigned>(v[2]) << 6 | static_cast<unsigned>(v[3]);
        out.push_back(static_cast<char>(bits >> 16 & 0xff));
        if (padding < 2) out.push_back(static_cast<char>(bits >> 8 & 0xff));
        if (padding < 1) out.push_back(static_cast<char>(bits & 0xff));
        // A canonical encoding leaves the bits below the last full byte at zero.
        if ((padding == 1 && (bits & 0xff) != 0) || (padding == 2 && (bits & 0xffff) != 0))
            return platform::fail("illegal base64 data: stray bits before padding");
    }
    return out;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // OR keeps every bit that ever differed, and the loop has no early exit that would reveal how
    // many leading bytes matched.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

platform::Result<std::string> bcryptHash(std::string_view password, const RandomSource& random,
                                         int cost) {
    if (password.size() > kBcryptMaxPasswordBytes)
        return platform::fail("bcrypt: password length exceeds 72 bytes");
    // The C interface ends the password at a NUL byte; hashing only the part before it would
    // let that shorter password open the account.
    if (password.find('\0') != std::string_view::npos)
        return platform::fail("bcrypt: password contains a NUL byte");
    auto salt = randomBytes(16, random);
    if (!salt) return platform::wrap("bcrypt: ", salt.error());

    std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
    // The result is the prefix, the cost and the encoded salt in one string. A cost the library
    // does not accept ends here as an error.
    if (!crypt_gensalt_rn("$2a$", static_cast<unsigned long>(cost), salt->data(),
                          static_cast<int>(salt->size()), setting.data(),
                          static_cast<int>(setting.size())))
        return platform::fail("bcrypt: cannot build the salt setting");

    // struct crypt_data is 32 KiB: far too big for a request thread's stack.
    auto data = std::make_unique<crypt_data>();
    // crypt_rn() reads up to a NUL byte, which a string_view does not promise to have.
    std::string phrase(password);
    const char* hash = crypt_rn(phrase.c_str(), setting.data(), data.get(), sizeof(crypt_data));
    // The shape check ensures that a hash returned from here also gets past the first test of
    // bcryptVerify().
    if (!hash || !isBcryptHash(hash)) return platform::fail("bcrypt: hashing failed");
    // `hash` points into `data`, which is freed on return, so the text is copied out.
    return std::string(hash);
}

bool bcryptVerify(std::string_view password, std::string_view hash) {
    // Without this check the C interface would also accept other (weak) hash methods.
    if (!isBcryptHash(hash)) return false;
    // bcryptHash() refuses such passwords. Cut at the NUL, "secret\0x" would be tested as
    // "secret".
    if (password.find('\0') != std::string_view::npos) return false;
    auto data = std::make_unique<crypt_data>();
    std::string phrase(password);
    std::string setting(hash);
    // The stored hash doubles as the setting: method, cost and salt are read from its front, so
    // the same password yields the same 60 characters.
    const char* computed =
        crypt_rn(phrase.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
    if (!computed) return false;
    return constantTimeEqual(computed, hash);
}

}  // namespace crypto
