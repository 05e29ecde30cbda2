// The JSON reader against nlohmann's parser as the reference: the same member lists walk both
// parses (tests/support/json_reference.h), and must come to the same records, or both refuse;
// the reader may refuse alone only a text nested deeper than its limit. Whole documents must
// agree the same way, and the writer's text must read back to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "check.h"
#include "internal/market/yahoo_utils.h"
#include "internal/model/quote.h"
#include "internal/platform/json.h"
#include "internal/platform/json_read.h"
#include "json_reference.h"

namespace {

// Calls f(i) for each index i of the text outside of strings; f may move i on.
template <class F>
void outsideStrings(std::string_view s, F&& f) {
    bool inString = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (inString) {
            if (s[i] == '\\')
                ++i;
            else if (s[i] == '"')
                inString = false;
        } else if (s[i] == '"') {
            inString = true;
        } else {
            f(i);
        }
    }
}

// Nesting depth; enough to tell deep texts apart from the rest.
std::size_t depthOf(std::string_view s) {
    std::size_t depth = 0, deepest = 0;
    outsideStrings(s, [&](std::size_t i) {
        if (s[i] == '[' || s[i] == '{')
            deepest = std::max(deepest, ++depth);
        else if ((s[i] == ']' || s[i] == '}') && depth > 0)
            --depth;
    });
    return deepest;
}

// The reference builds and compares documents recursively; deeper texts are only read by the
// reader under test, which must refuse them without harm.
constexpr std::size_t kComparedDepth = 2 * json::kMaxDepth;

template <class T>
void compare(std::string_view text, std::size_t depth) {
    auto ours = json::decode<T>(text);
    // A NUL byte is valid nowhere in a text (in a string it must be escaped), but nlohmann takes
    // it for the end of the input and ignores what follows.
    if (depth > kComparedDepth || text.find('\0') != std::string_view::npos) {
        check(!ours);
        return;
    }
    auto reference = testsupport::referenceDecode<T>(text);
    if (ours) check(reference.has_value() && *ours == *reference);
    if (!ours && reference) {
        std::fprintf(stderr, "reader: %s\n", ours.error().message.c_str());
        check(depth > json::kMaxDepth);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t depth = depthOf(text);
    compare<json::Value>(text, depth);
    compare<util::YahooChartResponse>(text, depth);
    compare<model::YahooChartResponse>(text, depth);
    compare<model::YahooDividendChartResponse>(text, depth);
    if (depth <= json::kMaxDepth) {
        if (auto doc = json::decode<json::Value>(text)) {
            std::string written = json::write(*doc);
            auto back = json::decode<json::Value>(written);
            check(back.has_value() && *back == *doc);
        }
    }
    return 0;
}
