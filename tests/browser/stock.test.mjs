// The stock details page in Chromium with the real chart library: both charts drawn from the
// JSON routes, the paragraphs for missing and failed data, the console lines, the symbol encoded
// in the requests, and the guest's add-to-portfolio dialog.
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';

import { APP_URL } from './support/app.mjs';
import { newPage, screenshot } from './support/browser.mjs';
import { catalogue } from './support/catalogue.mjs';
import { startWorld } from './support/world.mjs';

let world;
const pages = [];

before(async () => {
  world = await startWorld(catalogue());
});
after(async () => {
  await world?.stop();
});
afterEach(async () => {
  for (const p of pages.splice(0)) await p.context().close();
});

async function openStock(symbol, options) {
  const page = await newPage(world.browser, options);
  pages.push(page);
  // Records what the page script hands to the chart library, without changing what it draws.
  await page.addInitScript(() => {
    window.__charts = [];
    let library;
    Object.defineProperty(window, 'ApexCharts', {
      configurable: true,
      get: () => library,
      set(real) {
        library = new Proxy(real, {
          construct(target, args) {
            window.__charts.push({ target: args[0] && args[0].id, options: args[1] });
            return Reflect.construct(target, args);
          },
        });
      },
    });
  });
  page.apiRequests = [];
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (url.pathname.startsWith('/api/')) page.apiRequests.push(url.pathname + url.search);
  });
  const answer = await page.goto(`${APP_URL}/details?stock=${encodeURIComponent(symbol)}`);
  assert.equal(answer.status(), 200);
  return page;
}

// Waits until the script has logged a line starting with `prefix`.
async function consoleLine(page, prefix) {
  for (let i = 0; i < 200; i++) {
    const line = page.consoleLines.find((l) => l.startsWith(prefix));
    if (line !== undefined) return line;
    await page.waitForTimeout(50);
  }
  assert.fail(`no console line "${prefix}" in ${JSON.stringify(page.consoleLines)}`);
}

test('both charts are drawn from the two JSON routes, with the console lines', async () => {
  const page = await openStock('AAPL', { timezoneId: 'Pacific/Kiritimati' });
  await page.locator('#chart svg').first().waitFor();
  await page.locator('#chart2 svg').first().waitFor();
  assert.deepEqual(page.apiRequests.sort(), ['/api/yahoo?stock=AAPL', '/api/yahoomaxdividends?stock=AAPL']);

  assert.equal(await page.title(), 'Apple Inc.');
  assert.equal(await page.locator('.page-pretitle').textContent(), 'AAPL');
  assert.equal(await page.locator('h2.page-title').textContent(), 'Apple Inc.');
  const details = await page.locator('.card:has(h3:text("Details")) li').allTextContents();
  assert.deepEqual(details, [
    'Name: Apple Inc.', 'Symbol: AAPL', 'Währung: USD', 'Börse: NMS', 'Zeitzone: America/New_York',
    'Aktueller Preis: 189.84 USD', 'Instrumenttyp: EQUITY',
  ]);

  // The price chart's axis labels carry two decimals; the dividend chart has one bar per
  // dividend and its axis titles.
  const yLabels = (await page.locator('#chart .apexcharts-yaxis-label').allTextContents()).filter((t) => t !== '');
  assert.ok(yLabels.length > 0);
  for (const label of yLabels) assert.match(label, /^\d+\.\d\d$/);
  assert.equal(await page.locator('#chart2 .apexcharts-bar-area').count(), 3);
  const titles = await page.locator('#chart2 .apexcharts-xaxis-title, #chart2 .apexcharts-yaxis-title').allTextContents();
  assert.deepEqual(titles.sort(), ['Datum', 'Dividende']);

  // The options as the script handed them to the chart library.
  const charts = await page.evaluate(() =>
    window.__charts.map(({ target, options: o }) => ({
      target,
      type: o.chart.type, height: o.chart.height, toolbar: o.chart.toolbar.show, dataLabels: o.dataLabels.enabled,
      series: o.series.map((s) => ({ name: s.name, data: s.data.map((d) => (d && d.x instanceof Date ? [d.x.getTime(), d.y] : d)) })),
      xaxis: { type: o.xaxis.type, categories: o.xaxis.categories, title: o.xaxis.title && o.xaxis.title.text },
      yTitle: o.yaxis.title && o.yaxis.title.text,
      yLabels: [0, null, 187.256, 2].map((v) => o.yaxis.labels.formatter(v)),
      tooltipX: o.tooltip.x.format,
      tooltipY: [0, null, 0.245, 3].map((v) => o.tooltip.y.formatter(v)),
    })));
  const price = charts.find((c) => c.target === 'chart');
  assert.deepEqual(price, {
    target: 'chart', type: 'area', height: 350, toolbar: true, dataLabels: false,
    series: [{ name: 'Kurs', data: [185.1235, 186.5, null, 187.25, 188, 189.84] }],
    xaxis: { type: 'datetime', title: undefined,
      categories: ['2025-01-02', '2025-01-03', '2025-01-04', '2025-01-05', '2025-01-06', '2025-01-07'] },
    yTitle: undefined, yLabels: ['', '', '187.26', '2.00'], tooltipX: 'dd MMM yyyy', tooltipY: ['', '', '0.24 USD', '3.00 USD'],
  });
  const dividends = charts.find((c) => c.target === 'chart2');
  // The route lists the dividends in no particular order; the chart places them by date.
  dividends.series[0].data.sort((a, b) => b[0] - a[0]);
  assert.deepEqual(dividends, {
    target: 'chart2', type: 'bar', height: 350, toolbar: true, dataLabels: false,
    series: [{ name: 'Dividende', data: [[1723469400000, 0.25], [1715347800000, 0.24], [1707489000000, 0.24]] }],
    xaxis: { type: 'datetime', categories: undefined, title: 'Datum' },
    yTitle: 'Dividende', yLabels: ['', '', '187.26', '2.00'], tooltipX: 'dd MMM yyyy', tooltipY: ['', '', '0.24 USD', '3.00 USD'],
  });

  for (const prefix of ['Stock data received:', 'Dividend data received:', 'Data type: object', 'Data length: 3',
    'First dividend entry:', 'Processed dividend data:']) await consoleLine(page, prefix);
  assert.deepEqual(page.pageErrors, []);

  // Today's date as a UTC date, even where the local calendar is already a day ahead.
  assert.equal(await page.inputValue('#transaction-date'), new Date().toISOString().slice(0, 10));
  await page.waitForTimeout(2000);  // let the chart animations end before the picture
  await screenshot(page, 'stock-page');
});

test('a guest\'s dialog offers no portfolio, so the browser refuses to submit', async () => {
  const page = await openStock('AAPL');
  await page.getByRole('button', { name: 'Zu Portfolio hinzufügen' }).first().click();
  const dialog = page.locator('#addToPortfolioModal');
  await dialog.waitFor({ state: 'visible' });
  assert.equal(await dialog.locator('.modal-title').textContent(), 'AAPL zu Portfolio hinzufügen');
  assert.deepEqual(await dialog.locator('#portfolio-select option').allTextContents(), ['Wählen Sie ein Portfolio']);
  assert.equal(await page.inputValue('#transaction-stock'), 'AAPL');
  assert.equal(await page.inputValue('#transaction-price'), '189.84');
  await page.selectOption('#transaction-type', 'BUY');
  await page.fill('#transaction-amount', '1');
  await dialog.getByRole('button', { name: 'Zu Portfolio hinzufügen' }).click();
  await page.waitForTimeout(300);
  assert.equal(new URL(page.url()).pathname, '/details');
  assert.equal(await page.$eval('#portfolio-select', (el) => el.validity.valueMissing), true);
});

test('a security without dividends says so; the price chart is still drawn', async () => {
  const page = await openStock('NODIV');
  await page.locator('#chart svg').first().waitFor();
  await page.locator('#chart2 p').waitFor();
  assert.equal(await page.locator('#chart2').innerText(), 'Keine Dividendendaten verfügbar für dieses Wertpapier.');
  await consoleLine(page, 'No dividend data available or data is empty');
  await consoleLine(page, 'Data length: 0');
});

test('unusable chart data and a failed dividend request each show their own paragraph', async () => {
  const page = await openStock('BROKEN');
  await page.locator('#chart p').waitFor();
  await page.locator('#chart2 p').waitFor();
  assert.equal(await page.locator('#chart').innerText(), 'Fehler beim Laden der Kursdaten.');
  assert.equal(await page.locator('#chart2').innerText(), 'Fehler beim Laden der Dividendendaten.');
  await consoleLine(page, 'Error fetching stock data:');
  await consoleLine(page, 'Error fetching dividend data:');
  // The rest of the page is untouched.
  assert.equal(await page.locator('h2.page-title').textContent(), 'Broken Data plc');
});

test('a chart answer without results draws nothing and shows no message', async () => {
  const page = await openStock('VANISH');
  await consoleLine(page, 'Stock data received:');
  await page.locator('#chart2 p').waitFor();
  assert.equal(await page.locator('#chart').evaluate((el) => el.childElementCount), 0);
  assert.equal(page.consoleLines.some((l) => l.startsWith('Error fetching stock data:')), false);
});

test('a symbol with "^" is encoded in the chart requests and shown unchanged; an empty list means no dividends', async () => {
  world.quotes.requests.length = 0;
  const page = await openStock('^GSPC');
  await page.locator('#chart svg').first().waitFor();
  await page.locator('#chart2 p').waitFor();
  assert.deepEqual(page.apiRequests.sort(), ['/api/yahoo?stock=%5EGSPC', '/api/yahoomaxdividends?stock=%5EGSPC']);
  assert.equal(await page.locator('.page-pretitle').textContent(), '^GSPC');
  assert.equal(await page.title(), 'S&P 500');
  // The page's chart and split history, and the script's chart and dividends.
  const asked = world.quotes.requests.map((r) => `${r.rawPath}?range=${r.query.get('range')}&events=${r.query.get('events')}`);
  assert.deepEqual(asked.sort(), [
    '/v8/finance/chart/%5EGSPC?range=1y&events=history', '/v8/finance/chart/%5EGSPC?range=1y&events=history',
    '/v8/finance/chart/%5EGSPC?range=max&events=div', '/v8/finance/chart/%5EGSPC?range=max&events=split',
  ]);
  assert.equal(await page.locator('#chart2').innerText(), 'Keine Dividendendaten verfügbar für dieses Wertpapier.');
});

test('a price in pence keeps its exponent text and shows "GBp" as the price suffix', async () => {
  const page = await openStock('VOD.L');
  assert.equal(await page.inputValue('#transaction-price'), '1.2345675e+06');
  assert.equal(await page.locator('#addToPortfolioModal .input-group-text').textContent(), 'GBp');
  assert.match(await page.locator('li:has-text("Aktueller Preis:")').textContent(), /^Aktueller Preis: 1\.2345675e\+06 GBp$/);
  // The number field takes the exponent form as its value.
  assert.equal(await page.$eval('#transaction-price', (el) => el.valueAsNumber), 1234567.5);
});
