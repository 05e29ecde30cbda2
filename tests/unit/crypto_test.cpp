/*
 * Checks URL-safe base64, HMAC-SHA-256, constant-time comparison, random bytes and bcrypt against
 * fixed vectors and round trips. Random bytes come in through a source passed by the caller, so a
 * test can hand over the system's source or one that fails. Hashes made here have a fresh salt and
 * are checked by verifying them, while the verifier is also run on fixed hashes with known
 * passwords. The tests share no state and need no order.
 */
#include "internal/platform/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The loop variable is unsigned because a plain char may be signed, and a byte from 0x80 up would
// then index before the table. 0xdc gives 13 and 12, so "dc".
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

TEST(Base64Url, EncodesWithUrlAlphabetAndPaddingAndRoundTrips) {
    // The bytes fb ff split into 62, 63 and 60, which makes "-_8=" and covers both characters that
    // differ from plain base64. The last case starts with a NUL, so its length is given; a bare
    // literal would end there and be empty.
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "-_8="},
        {std::string("\x00\x10\x83", 3), "ABCD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crypto::base64UrlEncode(c.bytes), c.text);
        auto back = crypto::base64UrlDecode(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(*back, c.bytes);
    }
}

TEST(Base64Url, DecodeIsStrict) {
    // "Zh==" carries the value 33 where "Zg==" carries 32: the extra bit falls in the four that a
    // single byte leaves over, so a lax decoder would read both as "f". Refusing it keeps one text
    // per byte string.
    for (std::string_view bad : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zh==", "Zm9=", "Zm+v", "Zm/v",
                                 "Zm9v!A==", "Zg==Zm9v", "Zm=v", " Zm9v"}) {
        EXPECT_FALSE(crypto::base64UrlDecode(bad)) << bad;
    }
}

TEST(Hmac, MatchesRfc4231Vector) {
    EXPECT_EQ(hex(crypto::hmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(hex(crypto::hmacSha256(std::string(20, '\x0b'), "Hi There")),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
}

TEST(ConstantTimeEqual, ComparesEveryByteAndTheLength) {
    EXPECT_TRUE(crypto::constantTimeEqual("", ""));
    EXPECT_TRUE(crypto::constantTimeEqual("abcdef", "abcdef"));
    EXPECT_FALSE(crypto::constantTimeEqual("abcdef", "Abcdef"));
    EXPECT_FALSE(crypto::constantTimeEqual("abcdef", "abcdeF"));
    EXPECT_FALSE(crypto::constantTimeEqual("abcdef", "abcde"));
    // Differs only in a trailing NUL, which a comparison of C strings would miss.
    EXPECT_FALSE(crypto::constantTimeEqual(std::string_view("ab\0", 3), "ab"));
}

TEST(RandomBytes, GivesTheCountAndFailsWithTheSource) {
    auto a = crypto::randomBytes(32, crypto::systemRandom());
    auto b = crypto::randomBytes(32, crypto::systemRandom());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32u);
    EXPECT_NE(*a, *b);

    // Reports failure and leaves the buffer untouched; a hash made anyway would rest on a salt
    // that was never random.
    const crypto::RandomSource failing = [](unsigned char*, std::size_t) { return false; };
    EXPECT_FALSE(crypto::randomBytes(32, failing));
    EXPECT_FALSE(crypto::bcryptHash("secret", failing));
}

TEST(Bcrypt, HashesAs2aCost10WithFreshSaltAndVerifies) {
    auto h1 = crypto::bcryptHash("correct horse", crypto::systemRandom());
    auto h2 = crypto::bcryptHash("correct horse", crypto::systemRandom());
    ASSERT_TRUE(h1 && h2);
    // Seven characters of version and cost, 22 of salt and 31 of digest.
    EXPECT_EQ(h1->size(), 60u);
    EXPECT_EQ(h1->substr(0, 7), "$2a$10$");
    EXPECT_NE(*h1, *h2);
    EXPECT_TRUE(crypto::bcryptVerify("correct horse", *h1));
    EXPECT_TRUE(crypto::bcryptVerify("correct horse", *h2));
    EXPECT_FALSE(crypto::bcryptVerify("correct horse ", *h1));
    EXPECT_FALSE(crypto::bcryptVerify("", *h1));
}

TEST(Bcrypt, RefusesPasswordsOver72BytesAndNulBytes) {
    std::string p72(72, 'x');
    auto h = crypto::bcryptHash(p72, crypto::systemRandom());
    ASSERT_TRUE(h);
    EXPECT_TRUE(crypto::bcryptVerify(p72, *h));
    // Shows that the 72nd byte still counts. Bcrypt reads no further, so a 73-byte password would
    // open with its first 72 alone.
    EXPECT_FALSE(crypto::bcryptVerify(std::string(71, 'x'), *h));
    EXPECT_FALSE(crypto::bcryptHash(std::string(73, 'x'), crypto::systemRandom()));
    // Cut at the NUL, "a\0b" would hash as "a" and "a" would open the account.
    EXPECT_FALSE(crypto::bcryptHash(std::string("a\0b", 3), crypto::systemRandom()));
}

TEST(Bcrypt, VerifiesPublishedVectorsOfAllThreeVersions) {
    // From the Openwall crypt_blowfish test set.
    struct Case {
        const char* hash;
        const char* password;
    } cases[] = {
        {"$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW", "U*U"},
        {"$2a$05$CCCCCCCCCCCCCCCCCCCCC.VGOzA784oUp/Z0DY336zx7pLYAy0lwK", "U*U*"},
        {"$2a$05$XXXXXXXXXXXXXXXXXXXXXOAcXxm9kjPGEMsLznoKqmqw7tc8WCx4a", "U*U*U"},
        {"$2a$05$abcdefghijklmnopqrstuu5s2v8.iXieOjg/.AySBTTZIIVFJeBui",
         "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789chars after 72 "
         "are ignored"},
        {"$2a$05$/OK.fbVrR/bpIqNJ5ianF.nqd1wy.pTMdcvrRWxyiGL2eMz.2a85.", "\xff\xff\xa3"},
        {"$2b$05$/OK.fbVrR/bpIqNJ5ianF.CE5elHaaO4EbggVDjb8P19RukzXSM3e", "\xff\xff\xa3"},
        {"$2y$05$/OK.fbVrR/bpIqNJ5ianF.CE5elHaaO4EbggVDjb8P19RukzXSM3e", "\xff\xff\xa3"},
        {"$2y$05$/OK.fbVrR/bpIqNJ5ianF.Sa7shbm4.OzKpvFnX1pQLmQW96oUlCq", "\xa3"},
        {"$2a$05$CCCCCCCCCCCCCCCCCCCCC.7uG0VCzI2bS7j6ymqJi9CdcdxiRTWNy", ""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(crypto::bcryptVerify(c.password, c.hash)) << c.hash;
        std::string wrong = c.password;
        // Put in front, not at the end: the longest password above already fills the 72 bytes
        // bcrypt reads, so an added last character would change nothing.
        wrong.insert(wrong.begin(), '!');
        EXPECT_FALSE(crypto::bcryptVerify(wrong, c.hash)) << c.hash;
    }
}

TEST(Bcrypt, RejectsAnythingThatIsNotABcryptHash) {
    // The system's crypt accepts many methods; "gapjwtMb20F0c" is the DES crypt of "U*U" with
    // salt "ga" and must not count as a stored password hash.
    for (std::string_view bad :
         {"gapjwtMb20F0c", "", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOe",
          "$2x$05$/OK.fbVrR/bpIqNJ5ianF.CE5elHaaO4EbggVDjb8P19RukzXSM3e",
          "$1$saltsalt$2vnaRpHa6Jxjz5n83ok8Z0"}) {
        EXPECT_FALSE(crypto::bcryptVerify("U*U", bad)) << bad;
    }
}

}  // namespace
