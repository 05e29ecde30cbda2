// Everything a browser test needs, started together and stopped together: the asset CDN
// stand-in, the fake quote and rate services, the real server on 8080 and Chromium.
import { startApp } from './app.mjs';
import { startAssetServer } from './assets.mjs';
import { launchBrowser } from './browser.mjs';
import { startQuoteService, startRateService } from './fakes.mjs';

// `assetBaseUrl: 'local'` has the program serve the assets itself; `tampered` names packages
// whose files the CDN stand-in changes.
export async function startWorld(catalogue, { assetBaseUrl, tampered } = {}) {
  const started = [];
  try {
    const assets = await startAssetServer({ tampered });
    started.push(assets);
    const quotes = await startQuoteService(catalogue);
    started.push(quotes);
    const rates = await startRateService();
    started.push(rates);
    const app = await startApp({ quoteBaseUrl: quotes.baseUrl, rateBaseUrl: rates.baseUrl, assetBaseUrl: assetBaseUrl || assets.baseUrl });
    started.push({ close: () => app.stop() });
    const browser = await launchBrowser();
    started.push({ close: () => browser.close() });
    return {
      assets, quotes, rates, app, browser,
      async stop() {
        for (const s of started.reverse()) await s.close();
      },
    };
  } catch (e) {
    for (const s of started.reverse()) await s.close().catch(() => {});
    throw e;
  }
}
