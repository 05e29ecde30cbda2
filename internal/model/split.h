#pragma once
// A stock split: from one calendar day on, every `denominator` shares of a stock are
// `numerator` shares (10:1 turns 1 share into 10, 1:10 turns 10 into 1). The quote service
// reports splits of its own accord; a user may enter one by hand as an activity of type
// "SPLIT" whose Amount holds the numerator and Price the denominator.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace model {

struct Split {
    std::int64_t day = 0;  // days since 1970-01-01: the first day counted in the new shares
    double numerator = 1;
    double denominator = 1;
    bool manual = false;  // entered by the user rather than reported by the quote service

    // New shares per old share.
    double ratio() const { return numerator / denominator; }
    bool operator==(const Split&) const = default;
};

// What of a portfolio's activities its split book counts (split_book.h): the splits entered by
// hand and each stock's first purchase or sale day. Gathered row by row, so that a long history
// need not be held as whole records to count the splits of a few of its rows.
struct SplitBasis {
    struct Manual {
        std::uint64_t id = 0;  // of the activity: of two entries for one day the later counts
        std::string stock;
        Split split;
    };
    std::vector<Manual> manual;
    std::map<std::string, std::int64_t> firstTrade;  // days since 1970-01-01
};

struct SplitRatio {
    double numerator = 1;
    double denominator = 1;
};

// "10:1", "1:10", "3:2", "1.5:1": two positive finite decimal numbers around a colon (blanks
// around either number allowed); anything else is refused.
std::optional<SplitRatio> parseSplitRatio(std::string_view text);
// The ratio as the pages and the files write it: "10:1", "1:10", "1.5:1".
std::string splitRatioText(double numerator, double denominator);

}  // namespace model
