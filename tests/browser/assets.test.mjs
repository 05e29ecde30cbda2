// Where the pages' UI kit and chart library come from, in Chromium: with the asset base "local"
// the program serves them itself and the pages ask nothing of the CDN, styled and with working
// dialogs and German charts; from a CDN that serves a changed file, the browser refuses to run
// it (the tags carry the pinned files' integrity hashes) while the rest of the page stays.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { APP_URL } from './support/app.mjs';
import { newPage, screenshot } from './support/browser.mjs';
import { catalogue } from './support/catalogue.mjs';
import { startWorld } from './support/world.mjs';

const PHONE = { width: 390, height: 844 };

test('local assets: nothing from the CDN, the kit styles and opens dialogs, the charts speak German', async () => {
  const world = await startWorld(catalogue(), { assetBaseUrl: 'local' });
  try {
    const page = await newPage(world.browser, { viewport: PHONE });
    const outside = [];
    page.on('request', (r) => { if (!r.url().startsWith(APP_URL)) outside.push(r.url()); });
    await page.goto(`${APP_URL}/details?stock=AAPL`);
    await page.locator('#chart2 .apexcharts-bar-area').first().waitFor();

    // The kit's rules apply (closed dialogs stay hidden) and its script opens them.
    assert.equal(await page.locator('#loginModal').isVisible(), false);
    assert.equal(await page.evaluate(() => typeof window.tabler.Modal), 'function');
    // Day ticks carry no time of day; month names are German.
    const ticks = await page.locator('#chart .apexcharts-xaxis-label, #chart2 .apexcharts-xaxis-label').allTextContents();
    assert.ok(ticks.length > 0);
    for (const t of ticks) assert.doesNotMatch(t, /\d\d:\d\d|May|Oct|Dec/, `axis label ${t}`);
    await page.locator('#chart2 .apexcharts-menu-icon').click();
    const menu = await page.locator('#chart2 .apexcharts-menu-item').allTextContents();
    assert.deepEqual(menu, ['SVG speichern', 'PNG speichern', 'CSV speichern']);
    await screenshot(page, 'stock-page-local-assets-phone');

    assert.deepEqual(outside, []);
    assert.deepEqual(world.assets.requests, []);
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  } finally {
    await world.stop();
  }
});

test('a changed chart library on the CDN is not run; the page around it stays usable', async () => {
  const world = await startWorld(catalogue(), { tampered: ['apexcharts'] });
  try {
    const page = await newPage(world.browser, { viewport: PHONE });
    const refused = [];
    page.on('console', (m) => { if (/integrity/i.test(m.text())) refused.push(m.text()); });
    await page.goto(`${APP_URL}/details?stock=AAPL`);
    await page.waitForLoadState('networkidle');
    assert.equal(await page.evaluate(() => typeof window.ApexCharts), 'undefined');
    assert.ok(refused.length >= 1, 'the browser names the integrity check');
    assert.ok(world.assets.requests.some((p) => p.startsWith('/npm/apexcharts@')));
    // The untouched kit still styles the page and opens its dialogs.
    assert.equal(await page.evaluate(() => typeof window.tabler.Modal), 'function');
    assert.equal(await page.locator('#loginModal').isVisible(), false);
    await page.context().close();
  } finally {
    await world.stop();
  }
});
