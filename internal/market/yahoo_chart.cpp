// The full chart record is read only by the full program, so its reading is linked there alone.
#include "internal/market/yahoo_utils.h"
#include "internal/platform/json_read.h"

namespace util {

platform::Result<YahooChartResponse> parseYahooChartResponse(std::string_view text) {
    return json::decode<YahooChartResponse>(text);
}

}  // namespace util
