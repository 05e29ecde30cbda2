// The ZIP archives of the account download, read back with libzip's reader.
#include "internal/platform/zip.h"

#include <gtest/gtest.h>

namespace {

using platform::zip::Entry;

TEST(Zip, EntriesComeBackInOrderWithTheirBytesAndUtf8Names) {
    std::string big(200000, 'x');  // compresses, so deflate really ran and inflates back
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
    const std::vector<Entry> entries = {
        {"Ölwerte-2025-07-01.csv", "date,type\r\n2025-07-01,BUY\r\n"},
        {"leer.csv", ""},
        {"gross.csv", big},
    };
    auto bytes = platform::zip::archive(entries, 1751328000);
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_LT(bytes->size(), big.size() / 2);
    EXPECT_EQ(bytes->substr(0, 4), std::string("PK\x03\x04", 4));

    auto back = platform::zip::unpack(*bytes);
    ASSERT_TRUE(back) << back.error().message;
    ASSERT_EQ(back->size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ((*back)[i].name, entries[i].name);
        EXPECT_EQ((*back)[i].content, entries[i].content);
    }
}

TEST(Zip, AnArchiveWithoutEntriesIsStillAnArchive) {
    // A user without portfolios downloads a valid, empty archive rather than zero bytes.
    auto bytes = platform::zip::archive({}, 0);
    ASSERT_TRUE(bytes) << bytes.error().message;
    auto back = platform::zip::unpack(*bytes);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_TRUE(back->empty());
}

TEST(Zip, RefusesWhatIsNoArchive) {
    EXPECT_FALSE(platform::zip::archive({{"a.csv", "1"}, {"a.csv", "2"}}, 0));
    EXPECT_FALSE(platform::zip::unpack("PK not really"));
}

}  // namespace
