/*
 * Instantiates the JSON decoder for the two chart answers, so callers need only the declarations;
 * a failed decode comes back in the Result.
 */
#include "internal/model/quote.h"

#include "internal/platform/json_read.h"

namespace model {

platform::Result<YahooChartResponse> parseYahooChartResponse(std::string_view text) {
    return json::decode<YahooChartResponse>(text);
}

platform::Result<YahooDividendChartResponse> parseYahooDividendChartResponse(
    std::string_view text) {
    return json::decode<YahooDividendChartResponse>(text);
}

}  // namespace model
