// The dividend page in Chromium at 1,440 and 390 px: the bar chart of the months received and
// the year ahead (the estimate in its own series), the totals and the yields, all on screen.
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

function isoDaysAgo(n) {
  return new Date(Date.now() - n * 86400000).toISOString().slice(0, 10);
}

for (const width of [1440, 390]) {
  test(`the dividend chart and the yields at ${width} px`, async () => {
    const page = await newPage(world.browser, { viewport: { width, height: 900 } });
    const name = `divi${width}`;
    await page.request.post(`${APP_URL}/user/register`, { form: { username: name, email: `${name}@example.org`, password: 'geheim-123' } });
    await page.request.post(`${APP_URL}/user/login`, { form: { username: name, password: 'geheim-123' }, maxRedirects: 0 });
    const created = await page.request.post(`${APP_URL}/portfolio/create`, { form: { name: 'Ertrag', base_currency: 'USD' }, maxRedirects: 0 });
    const id = created.headers().location.split('/').pop();
    const record = async (type, amount, price, date) => {
      const r = await page.request.post(`${APP_URL}/portfolio/transaction`, {
        form: { portfolio_id: id, type, stock: 'DIVQ', amount, price, date, note: '' }, maxRedirects: 0 });
      assert.equal(r.status(), 303);
    };
    await record('BUY', '100', '40', isoDaysAgo(400));
    await record('DIVIDEND', '50', '1', isoDaysAgo(25));
    await record('DIVIDEND', '50', '1', isoDaysAgo(116));

    await page.goto(`${APP_URL}/portfolio/${id}`);
    await Promise.all([page.waitForURL(/\/portfolio\/dividends\?id=/), page.getByRole('link', { name: 'Dividenden' }).click()]);
    assert.equal(await page.title(), 'Dividenden: Ertrag');
    assert.equal((await page.locator('[data-figure="received"]').innerText()).trim(), '$100.00');
    assert.equal((await page.locator('[data-figure="expected"]').innerText()).trim(), '$200.00');

    // The chart: one bar series of months received, one of the estimate.
    await page.locator('#dividend-chart .apexcharts-bar-series').waitFor();
    const legend = await page.locator('#dividend-chart .apexcharts-legend-text').allInnerTexts();
    assert.deepEqual(legend, ['Erhalten', 'Erwartet (Schätzung)']);
    const bars = await page.locator('#dividend-chart path.apexcharts-bar-area').count();
    assert.ok(bars >= 6, `bars drawn: ${bars}`);
    const chartBox = await page.locator('#dividend-chart').boundingBox();
    assert.ok(chartBox.x >= 0 && chartBox.x + chartBox.width <= width + 0.5, JSON.stringify(chartBox));

    const row = await page.locator('.card:has(h3:text("Rendite je Position")) tbody tr').first()
      .evaluate((r) => Array.from(r.cells).map((c) => c.innerText.replace(/\s+/g, ' ').trim()));
    assert.deepEqual(row, ['DIVQ', '100', '$2.00 (4 Zahlungen)', '$200.00', '5.00 %', '4.00 %']);
    await screenshot(page, `dividends-${width}`);
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });
}
