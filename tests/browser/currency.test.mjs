// The currency of a transaction in the dialogs, in Chromium against the real server, on a phone
// and on a desktop: the field "Währung" is filled from the quote service once the symbol is
// entered and can be changed, and what it holds is stored; a symbol the service does not know is
// said at once and refused on saving; where the service cannot answer, the row is stored in the
// base currency and the lists mark it "Währung geschätzt" until the edit dialog names the
// currency; in the edit dialog a price named in pence is read in pounds, as the dialog was filled.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { APP_URL } from './support/app.mjs';
import { newPage, openDialog, screenshot } from './support/browser.mjs';
import { catalogue } from './support/catalogue.mjs';
import { rowAction } from './support/rows.mjs';
import { startWorld } from './support/world.mjs';

const SIZES = [
  { name: 'phone', viewport: { width: 390, height: 844 } },
  { name: 'desktop', viewport: { width: 1440, height: 900 } },
];

let world;

before(async () => {
  const known = catalogue();
  // DOWN's charts answer 503: the service cannot tell its currency.
  const securities = { ...known.securities, DOWN: { meta: known.securities.AAPL.meta, status: 503 } };
  world = await startWorld({ ...known, securities });
});
after(async () => {
  await world?.stop();
});

async function save(page, dialog, url) {
  await Promise.all([
    page.waitForNavigation({ url }),
    dialog.getByRole('button', { name: 'Speichern', exact: true }).click(),
  ]);
}

// The row of the list "Letzte Transaktionen" for a symbol.
function rowOf(page, stock) {
  return page.locator('.card:has(h3:text("Letzte Transaktionen")) tbody tr', { has: page.locator(`td a:text-is("${stock}")`) });
}

// The field, its label and the hint lie inside the dialog and within the window.
async function expectReachable(page, dialog, selector) {
  const field = dialog.locator(selector);
  await field.scrollIntoViewIfNeeded();
  const box = await field.boundingBox();
  const width = page.viewportSize().width;
  assert.ok(box && box.width > 100 && box.x >= 0 && box.x + box.width <= width, `${selector}: ${JSON.stringify(box)} in ${width}`);
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.equal(overflow, 0);
}

for (const size of SIZES) {
  test(`${size.name}: the currency is filled in, chosen, refused for an unknown symbol and marked as a guess`, async () => {
    const page = await newPage(world.browser, { viewport: size.viewport });
    const request = page.context().request;
    const user = `waehrung-${size.name}`;
    await request.post(`${APP_URL}/user/register`, { form: { username: user, email: `${user}@example.org`, password: 'geheim-123' }, maxRedirects: 0 });
    await request.post(`${APP_URL}/user/login`, { form: { username: user, password: 'geheim-123' }, maxRedirects: 0 });
    const created = await request.post(`${APP_URL}/portfolio/create`, { form: { name: 'Depot', base_currency: 'EUR' }, maxRedirects: 0 });
    const url = `${APP_URL}${created.headers().location}`;
    await page.goto(url);

    // A London listing: the service's "GBp" fills the field, and the price is read in pence.
    let dialog = await openDialog(page, page.getByRole('button', { name: 'Transaktion hinzufügen' }), 'addTransactionModal');
    await dialog.locator('#transaction-type').selectOption('BUY');
    await dialog.locator('#transaction-stock').fill('vod.l');
    const currency = dialog.locator('#transaction-currency');
    await page.waitForFunction(() => document.getElementById('transaction-currency').value === 'GBp');
    assert.equal(await dialog.locator('[data-role="price-hint"]').textContent(), 'Preis in Pence (GBp)');
    await expectReachable(page, dialog, '#transaction-currency');
    await screenshot(page, `currency-filled-${size.name}`);
    // Changed by the user, the field stands, and the price follows it.
    await currency.fill('usd');
    assert.equal(await dialog.locator('[data-role="price-currency"]').textContent(), 'USD');
    await dialog.locator('#transaction-amount').fill('2');
    await dialog.locator('#transaction-price').fill('10');
    await save(page, dialog, url);
    let row = rowOf(page, 'VOD.L');
    assert.match(await row.textContent(), /10\.00 USD/);
    assert.equal(await row.locator('[data-currency-estimated]').count(), 0);

    // A symbol the service does not know: the field says so at once, and saving is refused in
    // the dialog with every field kept.
    dialog = await openDialog(page, page.getByRole('button', { name: 'Transaktion hinzufügen' }), 'addTransactionModal');
    await dialog.locator('#transaction-type').selectOption('BUY');
    await dialog.locator('#transaction-stock').fill('<i>nope');
    await page.waitForFunction(() => /Unbekanntes Wertpapier/.test(document.querySelector('#addTransactionModal [data-role="currency-hint"]').textContent));
    assert.equal(await dialog.locator('[data-role="currency-hint"]').textContent(), 'Unbekanntes Wertpapier: <I>NOPE – der Kursdienst kennt dieses Symbol nicht.');
    await dialog.locator('#transaction-amount').fill('1');
    await dialog.locator('#transaction-price').fill('5');
    await dialog.getByRole('button', { name: 'Speichern', exact: true }).click();
    const message = dialog.locator('[data-dialog-message]');
    await message.waitFor({ state: 'visible' });
    assert.equal(await message.textContent(), 'Unbekanntes Wertpapier: <I>NOPE');
    assert.equal(await message.locator('i').count(), 0, 'the symbol is text, not markup');
    assert.equal(await dialog.locator('#transaction-amount').inputValue(), '1');
    await screenshot(page, `currency-unknown-symbol-${size.name}`);
    await dialog.locator('.btn-close').click();
    await page.waitForFunction(() => !document.getElementById('addTransactionModal').classList.contains('show'));
    await page.waitForTimeout(300);

    // The service cannot answer: the field stays empty and says what happens; the row is
    // stored in the base currency and marked.
    dialog = await openDialog(page, page.getByRole('button', { name: 'Transaktion hinzufügen' }), 'addTransactionModal');
    await dialog.locator('#transaction-type').selectOption('BUY');
    await dialog.locator('#transaction-stock').fill('DOWN');
    await page.waitForFunction(() => /nicht erreichbar/.test(document.querySelector('#addTransactionModal [data-role="currency-hint"]').textContent));
    assert.equal(await currency.inputValue(), '');
    await dialog.locator('#transaction-amount').fill('3');
    await dialog.locator('#transaction-price').fill('7');
    await save(page, dialog, url);
    row = rowOf(page, 'DOWN');
    assert.equal(await row.locator('[data-currency-estimated]').textContent(), 'Währung geschätzt');
    assert.match(await page.locator('[data-currency-estimated-alert]').textContent(), /^Währung geschätzt für: DOWN – /);
    await screenshot(page, `currency-estimated-${size.name}`);

    // The edit dialog leaves a guessed currency for the user to name; named, the mark is gone.
    dialog = await openDialog(page, await rowAction(row, 'Bearbeiten'), 'editTransactionModal');
    const editCurrency = dialog.locator('#edit-transaction-currency');
    await page.waitForFunction(() => /nicht erreichbar/.test(document.querySelector('#editTransactionModal [data-role="currency-hint"]').textContent));
    assert.equal(await editCurrency.inputValue(), '');
    await expectReachable(page, dialog, '#edit-transaction-currency');
    await editCurrency.fill('CHF');
    await save(page, dialog, url);
    row = rowOf(page, 'DOWN');
    assert.match(await row.textContent(), /7\.00 CHF/);
    assert.equal(await row.locator('[data-currency-estimated]').count(), 0);
    assert.equal(await page.locator('[data-currency-estimated-alert]').count(), 0);

    // A row whose currency is known opens with it, and keeps it when saved unchanged.
    dialog = await openDialog(page, await rowAction(rowOf(page, 'VOD.L'), 'Bearbeiten'), 'editTransactionModal');
    await page.waitForTimeout(300);  // the symbol's lookup, which must not replace the row's own
    assert.equal(await editCurrency.inputValue(), 'USD');
    await save(page, dialog, url);
    assert.match(await rowOf(page, 'VOD.L').textContent(), /10\.00 USD/);

    // Named in pence in the edit dialog, the price is read as the dialog was filled: in pounds,
    // as stored (the add dialog reads it in pence and divides).
    dialog = await openDialog(page, await rowAction(rowOf(page, 'VOD.L'), 'Bearbeiten'), 'editTransactionModal');
    await page.waitForTimeout(300);
    await editCurrency.fill('GBp');
    assert.equal(await dialog.locator('[data-role="price-hint"]').textContent(), 'Preis in GBP');
    assert.equal(await dialog.locator('[data-role="price-currency"]').textContent(), 'GBP');
    await screenshot(page, `currency-edit-pounds-${size.name}`);
    await save(page, dialog, url);
    assert.match(await rowOf(page, 'VOD.L').textContent(), /10\.00 GBP/);
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });
}
