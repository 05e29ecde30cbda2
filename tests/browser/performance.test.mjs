// The performance page in Chromium at a phone's and a desktop's width: the chart draws the value
// and the invested line from the data in the page, and the range buttons redraw it, with the
// range's figures, without asking the server again.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { APP_URL } from './support/app.mjs';
import { newPage, screenshot } from './support/browser.mjs';
import { catalogue } from './support/catalogue.mjs';
import { startWorld } from './support/world.mjs';

let world;
let performanceUrl;

const daysAgo = (n) => new Date(Date.now() - n * 86400000).toISOString().slice(0, 10);

before(async () => {
  world = await startWorld(catalogue());
  // A user with a USD portfolio: bought 80 days ago, partly sold 20 days ago, a dividend.
  const page = await newPage(world.browser);
  const form = (data) => ({ form: data, maxRedirects: 0 });
  await page.request.post(`${APP_URL}/user/register`, form({ username: 'paula', email: 'paula@example.org', password: 'geheim-123' }));
  await page.request.post(`${APP_URL}/user/login`, form({ username: 'paula', password: 'geheim-123' }));
  const created = await page.request.post(`${APP_URL}/portfolio/create`, form({ name: 'Depot', base_currency: 'USD', description: '' }));
  const id = created.headers().location.split('/').pop();
  for (const [type, amount, price, date] of [['BUY', 10, 110, daysAgo(80)], ['SELL', 4, 170, daysAgo(20)], ['DIVIDEND', 12, 1, daysAgo(5)]]) {
    const r = await page.request.post(`${APP_URL}/portfolio/transaction`,
      form({ portfolio_id: id, type, stock: 'PERF', amount: String(amount), price: String(price), date, note: '' }));
    assert.equal(r.status(), 303, await r.text());
  }
  performanceUrl = `${APP_URL}/portfolio/performance?id=${id}`;
  world.cookies = await page.context().cookies();
  await page.context().close();
});
after(async () => {
  await world?.stop();
});

// The drawn lines: each series' name and the path it draws.
async function lines(page) {
  return page.locator('#performance-chart .apexcharts-line-series .apexcharts-series').evaluateAll((series) =>
    series.map((s) => ({ name: s.getAttribute('seriesName'), path: s.querySelector('path').getAttribute('d') })));
}

for (const [width, height] of [[390, 844], [1440, 900]]) {
  test(`the value chart draws both lines and redraws by range at ${width} px`, async () => {
    const page = await newPage(world.browser, { viewport: { width, height } });
    await page.context().addCookies(world.cookies);
    await page.goto(performanceUrl);
    await page.locator('#performance-chart .apexcharts-line-series').waitFor();
    const year = await lines(page);
    // The default benchmark has no closes within the line's time: no third line, and the page
    // says so.
    assert.deepEqual(year.map((l) => l.name), ['Wert', 'Investiert']);
    assert.equal(await page.locator('[data-note="benchmark"]').count(), 1);
    assert.ok(year.every((l) => l.path && l.path.length > 10));

    const asked = [];
    page.on('request', (r) => asked.push(r.url()));
    await page.getByRole('button', { name: '1M', exact: true }).click();
    await page.waitForFunction((before) =>
      document.querySelector('#performance-chart .apexcharts-line-series path').getAttribute('d') !== before, year[0].path);
    assert.equal(await page.locator('[data-range-label]').textContent(), '1M');
    assert.equal(await page.getByRole('button', { name: '1M', exact: true }).getAttribute('aria-pressed'), 'true');
    assert.deepEqual(asked, []);

    // Nothing scrolls sideways, and every range button can be reached and pressed.
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
    for (const range of ['1M', '3M', '6M', 'YTD', '1J', '3J', '5J', 'Max']) {
      const box = await page.getByRole('button', { name: range, exact: true }).boundingBox();
      assert.ok(box && box.x >= 0 && box.x + box.width <= width, `${range} at ${JSON.stringify(box)}`);
    }
    const realised = page.locator('.card:has(h3:text("Realisiert")) tbody tr').first();
    assert.match(await realised.textContent(), /PERF/);
    assert.deepEqual(page.pageErrors, []);
    await screenshot(page, `performance-${width}`);
    await page.context().close();
  });
}

for (const [width, height] of [[390, 844], [1440, 900]]) {
  test(`a benchmark chosen, drawn with its figures and remembered at ${width} px`, async () => {
    const page = await newPage(world.browser, { viewport: { width, height } });
    await page.context().addCookies(world.cookies);
    await page.goto(performanceUrl);
    await page.locator('#benchmark-symbol').fill('^GDAXI');
    // The form posts the choice and the page comes back: the next load is the new page's.
    await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'Vergleichen' }).click()]);
    assert.equal(page.url(), performanceUrl);
    await page.locator('#performance-chart .apexcharts-line-series').waitFor();
    const drawn = await lines(page);
    // The chart keeps series names with their special characters replaced; the legend shows them.
    assert.equal(drawn.length, 3);
    const legend = await page.locator('#performance-chart .apexcharts-legend-text').allTextContents();
    assert.deepEqual(legend, ['Wert', 'Investiert', 'Vergleich: ^GDAXI']);
    assert.ok(drawn[2].path && drawn[2].path.length > 10);
    assert.match(await page.locator('[data-range-figure="b_twr"]').textContent(), /^[+-]?\d+\.\d\d%$/);
    assert.match(await page.locator('[data-range-figure="b_mwr"]').textContent(), /p\. a\.|n\/a/);

    // "Max" redraws all three lines; the benchmark's figures follow the range.
    await page.getByRole('button', { name: 'Max', exact: true }).click();
    assert.equal(await page.getByRole('button', { name: 'Max', exact: true }).getAttribute('aria-pressed'), 'true');
    assert.equal((await lines(page)).length, 3);

    // The explanation beside a figure is reachable on every screen.
    await page.locator('a[href="#erklaerung-twr"]').click();
    const explanation = page.locator('#erklaerung-twr');
    const box = await explanation.boundingBox();
    assert.ok(box && box.x >= 0 && box.x + box.width <= width, JSON.stringify(box));
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
    await screenshot(page, `performance-benchmark-${width}`);

    assert.deepEqual(page.pageErrors, []);
    await page.context().close();

    // The choice is remembered with the portfolio, not in the browser: a fresh browser that
    // holds nothing but the sign-in compares with it too.
    const again = await newPage(world.browser, { viewport: { width, height } });
    await again.context().addCookies(world.cookies);
    await again.goto(performanceUrl);
    assert.equal(await again.locator('#benchmark-symbol').inputValue(), '^GDAXI');
    await again.locator('#performance-chart .apexcharts-line-series').waitFor();
    assert.equal((await lines(again)).length, 3);
    assert.deepEqual(await again.locator('#performance-chart .apexcharts-legend-text').allTextContents(),
      ['Wert', 'Investiert', 'Vergleich: ^GDAXI']);
    assert.deepEqual(again.pageErrors, []);
    await again.context().close();
  });
}
