// A file of unknown column names and type words through the mapping step in Chromium, at the
// width of a phone and of a desktop: the columns are chosen, then the words, the preview shows
// the rows and stores them, and the next file of the same layout needs no mapping.
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { APP_URL } from './support/app.mjs';
import { newPage, screenshot } from './support/browser.mjs';
import { catalogue } from './support/catalogue.mjs';
import { startWorld } from './support/world.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const FILE = path.resolve(here, '..', 'fixtures', 'import', 'foreign_words.csv');

let world;
before(async () => {
  world = await startWorld(catalogue());
});
after(async () => {
  await world?.stop();
});

async function signIn(page, name) {
  await page.request.post(`${APP_URL}/user/register`, { form: { username: name, email: `${name}@example.org`, password: 'geheim-123' } });
  const login = await page.request.post(`${APP_URL}/user/login`, { form: { username: name, password: 'geheim-123' }, maxRedirects: 0 });
  assert.equal(login.status(), 303);
}

async function createPortfolio(page, name) {
  const r = await page.request.post(`${APP_URL}/portfolio/create`, { form: { name, base_currency: 'EUR' }, maxRedirects: 0 });
  assert.equal(r.status(), 303);
  return `${APP_URL}${r.headers().location}`;
}

async function uploadThroughTheDialog(page, portfolioUrl) {
  await page.goto(portfolioUrl);
  await page.getByRole('button', { name: 'Importieren', exact: true }).click();
  await page.waitForFunction(() => document.getElementById('importModal').classList.contains('show'));
  await page.locator('#import-file').setInputFiles(FILE);
  await Promise.all([
    page.waitForURL(`${APP_URL}/portfolio/import`),
    page.locator('#importModal').getByRole('button', { name: 'Vorschau anzeigen' }).click(),
  ]);
}

// Nothing of the page reaches beyond the window's width, and the named element lies within it.
async function fitsWidth(page, width, locator, name) {
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(overflow <= width, `the page is ${overflow} px wide`);
  const box = await locator.boundingBox();
  assert.ok(box && box.x >= 0 && box.x + box.width <= width, `${name}: ${JSON.stringify(box)}`);
}

for (const width of [390, 1440]) {
  test(`the mapping step at ${width} px: columns and words, then the preview; remembered`, async () => {
    const page = await newPage(world.browser, { viewport: { width, height: 900 } });
    await signIn(page, `mapper${width}`);
    const first = await createPortfolio(page, `Spanisch ${width}`);
    await uploadThroughTheDialog(page, first);

    const form = page.locator('#import-mapping');
    await form.waitFor({ state: 'visible' });
    assert.match(await page.locator('.alert-info').first().innerText(), /es fehlen: Datum, Wertpapier, Anzahl, Preis/);
    await fitsWidth(page, width, page.locator('#map-date'), 'Datum');
    await page.locator('#map-date').selectOption({ label: 'Fecha (z. B. 02/01/2024)' });
    await page.locator('#map-stock').selectOption('2');
    await page.locator('#map-amount').selectOption('3');
    await page.locator('#map-price').selectOption('4');

    // The type column is told by its words, which are asked for on the same page; the browser
    // insists on a meaning for each.
    assert.equal(await page.locator('#map-type').inputValue(), '1');
    const compra = page.getByRole('combobox', { name: 'Bedeutung von Compra' });
    await fitsWidth(page, width, compra, 'Bedeutung von Compra');
    await form.getByRole('button', { name: 'Vorschau anzeigen' }).click();
    assert.equal(await page.evaluate(() => document.querySelector('#import-mapping').checkValidity()), false);
    assert.equal(page.url(), `${APP_URL}/portfolio/import`);
    await compra.selectOption('BUY');
    await page.getByRole('combobox', { name: 'Bedeutung von Venta' }).selectOption('SELL');
    await screenshot(page, `import-mapping-${width}`);
    await Promise.all([page.waitForNavigation(), form.getByRole('button', { name: 'Vorschau anzeigen' }).click()]);

    assert.equal((await page.locator('.page-subtitle').innerText()).trim(), '2 Zeilen: 2 neu, 0 bereits vorhanden, 0 fehlerhaft');
    const rows = await page.locator('.card:has(h3:text("Vorschau")) tbody tr').evaluateAll((trs) =>
      trs.map((r) => Array.from(r.cells).slice(0, 5).map((c) => c.innerText.trim())));
    assert.deepEqual(rows, [['2', '02.01.2024', 'Kauf', 'SAN.MC', '100'], ['3', '15.02.2024', 'Verkauf', 'SAN.MC', '40']]);
    const importButton = page.getByRole('button', { name: 'Importieren', exact: true });
    await fitsWidth(page, width, importButton, 'Importieren');
    await Promise.all([page.waitForURL(first), importButton.click()]);

    // The same layout again goes straight to the preview, with the way back to the mapping.
    const second = await createPortfolio(page, `Wieder ${width}`);
    await uploadThroughTheDialog(page, second);
    assert.equal(await page.locator('#import-mapping').count(), 0);
    assert.match(await page.locator('.alert-info').first().innerText(), /gespeichert/);
    await fitsWidth(page, width, page.getByRole('button', { name: 'Zuordnung ändern' }), 'Zuordnung ändern');
    await Promise.all([page.waitForURL(second), page.getByRole('button', { name: 'Importieren', exact: true }).click()]);
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });
}
