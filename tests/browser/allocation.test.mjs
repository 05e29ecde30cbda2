// The allocation card in Chromium at 1,440 and 390 px: the donut by position, and the same donut
// by currency, kind of security and exchange after each button, its colours all different.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { APP_URL } from './support/app.mjs';
import { newPage, screenshot } from './support/browser.mjs';
import { catalogue } from './support/catalogue.mjs';
import { startWorld } from './support/world.mjs';

let world;

before(async () => {
  world = await startWorld(catalogue());
});
after(async () => {
  await world?.stop();
});

async function legend(page) {
  await page.locator('#allocationChart .apexcharts-pie-series path').first().waitFor();
  const names = await page.locator('#allocationChart .apexcharts-legend-text').allTextContents();
  return names.map((n) => n.replace(/ \(.*\)$/, '')).sort();
}

for (const width of [1440, 390]) {
  test(`the allocation views at ${width} px`, async () => {
    const page = await newPage(world.browser, { viewport: { width, height: 900 } });
    const name = `allo${width}`;
    await page.request.post(`${APP_URL}/user/register`, { form: { username: name, email: `${name}@example.org`, password: 'geheim-123' } });
    await page.request.post(`${APP_URL}/user/login`, { form: { username: name, password: 'geheim-123' }, maxRedirects: 0 });
    const created = await page.request.post(`${APP_URL}/portfolio/create`, { form: { name: 'Verteilt', base_currency: 'USD' }, maxRedirects: 0 });
    const url = `${APP_URL}${created.headers().location}`;
    for (const [stock, amount] of [['AAPL', '1'], ['VOD.L', '100'], ['NODIV', '2'], ['^GSPC', '1']]) {
      const r = await page.request.post(`${APP_URL}/portfolio/transaction`, {
        form: { portfolio_id: url.split('/').pop(), type: 'BUY', stock, amount, price: '100', date: '2025-07-01', note: '' }, maxRedirects: 0 });
      assert.equal(r.status(), 303);
    }
    await page.goto(url);
    assert.deepEqual(await legend(page), ['AAPL', 'NODIV', 'VOD.L', '^GSPC']);
    const colours = await page.locator('#allocationChart .apexcharts-pie-series path').evaluateAll((ps) => ps.map((p) => p.getAttribute('fill')));
    assert.equal(new Set(colours).size, colours.length, `colours: ${colours}`);

    const expected = { 'Währung': ['GBP', 'USD'], 'Wertpapierart': ['Aktie', 'Index'], 'Börse': ['LSE', 'NMS'] };
    for (const [button, labels] of Object.entries(expected)) {
      const b = page.locator('[data-allocation-view]', { hasText: button });
      const box = await b.boundingBox();
      assert.ok(box && box.x >= 0 && box.x + box.width <= width + 0.5, `${button}: ${JSON.stringify(box)}`);
      await b.click();
      assert.equal(await b.getAttribute('aria-pressed'), 'true');
      assert.deepEqual(await legend(page), labels, button);
    }
    await page.locator('.card:has(h3:text("Allokation"))').scrollIntoViewIfNeeded();
    await screenshot(page, `allocation-${width}`);
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });
}
