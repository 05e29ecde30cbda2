// A dividend of a stock quoted in pence and a split entered by hand, through the real dialogs in
// Chromium: the list and the summary agree on the dividend in pounds, and the purchase counts
// in the shares after the split.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { APP_URL } from './support/app.mjs';
import { newPage } from './support/browser.mjs';
import { catalogue } from './support/catalogue.mjs';
import { startWorld } from './support/world.mjs';

let world;
let page;

before(async () => {
  world = await startWorld(catalogue());
  page = await newPage(world.browser);
});
after(async () => {
  await world?.stop();
});

async function openAddDialog() {
  await page.getByRole('button', { name: 'Transaktion hinzufügen' }).click();
  const dialog = page.locator('#addTransactionModal');
  await page.waitForFunction(() => document.getElementById('addTransactionModal').classList.contains('show'));
  return dialog;
}

async function save(dialog, url) {
  const [answer] = await Promise.all([
    page.waitForNavigation({ url }),
    dialog.getByRole('button', { name: 'Speichern', exact: true }).click(),
  ]);
  assert.equal(answer.status(), 200, await answer.text());
}

test('a pence dividend and a split entered by hand', async () => {
  const form = (fields) => ({ form: fields, maxRedirects: 0 });
  await page.request.post(`${APP_URL}/user/register`, form({ username: 'sven', email: 'sven@example.org', password: 'geheim-123' }));
  await page.request.post(`${APP_URL}/user/login`, form({ username: 'sven', password: 'geheim-123' }));
  const created = await page.request.post(`${APP_URL}/portfolio/create`, form({ name: 'Pfund', base_currency: 'GBP', description: '' }));
  const url = `${APP_URL}${created.headers().location}`;
  const id = url.split('/').pop();
  await page.request.post(`${APP_URL}/portfolio/transaction`,
    form({ portfolio_id: id, type: 'BUY', stock: 'VOD.L', amount: '100', price: '1250', date: '2024-03-01' }));
  await page.goto(url);

  // The dividend: its amount names the currency it is stored in, pounds for a stock in pence.
  let dialog = await openAddDialog();
  await dialog.locator('#transaction-type').selectOption('DIVIDEND');
  await dialog.locator('#transaction-stock').fill('VOD.L');
  await dialog.locator('#transaction-stock').dispatchEvent('change');
  await page.waitForFunction(() => document.querySelector('label[for="transaction-amount"]').textContent === 'Betrag (GBP)');
  await dialog.locator('#transaction-amount').fill('10');
  await dialog.locator('#transaction-date').fill('2024-06-03');
  await save(dialog, url);

  // The split: a ratio in place of shares and price.
  dialog = await openAddDialog();
  await dialog.locator('#transaction-type').selectOption('SPLIT');
  assert.equal(await dialog.locator('#transaction-amount').isVisible(), false);
  assert.equal(await dialog.locator('#transaction-price').isVisible(), false);
  await dialog.locator('#transaction-stock').fill('VOD.L');
  await dialog.locator('#transaction-ratio').fill('2:1');
  await dialog.locator('#transaction-date').fill('2024-09-02');
  await save(dialog, url);

  const rows = await page.locator('.card:has(h3:text("Letzte Transaktionen")) tbody tr').evaluateAll((trs) =>
    trs.map((r) => Array.from(r.cells).slice(0, 7).map((c) => c.textContent.trim())));
  assert.deepEqual(rows[0].slice(0, 4), ['02.09.2024', 'Aktiensplit', 'VOD.L', '2:1']);
  // £10, in the list as in the summary; 1250 pence are £12.50.
  assert.deepEqual(rows[1], ['03.06.2024', 'Dividende', 'VOD.L', '10.000', '1.00 GBP', '-', '10.00 GBP']);
  assert.deepEqual(rows[2].slice(0, 5), ['01.03.2024', 'Kauf', 'VOD.L', '100 → 200 nach Split', '12.50 GBP']);
  const summary = page.locator('.card:has(h3:text("Portfolio-Zusammenfassung"))');
  assert.equal((await summary.locator('div:text("Dividenden erhalten") + div').textContent()).trim(), '£10.00');
  assert.equal((await summary.locator('div:text("Gesamtwert investiert") + div').textContent()).trim(), '£1250.00');
  const position = page.locator('.card:has(h3:text("Positionen")) tbody tr', { hasText: 'VOD.L' });
  assert.equal((await position.locator('td').nth(1).textContent()).trim(), '200');
  assert.equal((await position.locator('td').nth(2).textContent()).trim(), '£6.25');
  assert.match(await page.locator('#splits').textContent(), /VOD\.L 2:1 am 02\.09\.2024 \(manuell\)/);
  assert.deepEqual(page.pageErrors, []);
});
