/*
 * Passes the base URLs from the settings to the quote, currency and asset code; the currency
 * configuration also gets the clock's address, not a copy.
 */
#include "internal/app/server.h"
#include "internal/util/currency.h"
#include "internal/util/yahoo_utils.h"
#include "internal/web/assets.h"

namespace app {

void configureModules(const Settings& settings, const platform::Clock& clock) {
    util::configureQuoteService(settings.quoteBaseUrl);
    util::configureCurrency(
        util::CurrencyConfig{settings.rateBaseUrl, settings.fallbackRateBaseUrl, &clock});
    web::setAssetBaseUrl(settings.assetBaseUrl);
}

}  // namespace app
