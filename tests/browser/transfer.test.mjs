// A portfolio's transactions out and in again through the pages in Chromium: "Exportieren"
// downloads the file, "Importieren" on another portfolio opens the dialog, the file goes through
// the preview, and after "Importieren" both portfolios show the same positions.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { APP_URL } from './support/app.mjs';
import { newPage, screenshot } from './support/browser.mjs';
import { catalogue } from './support/catalogue.mjs';
import { startWorld } from './support/world.mjs';

let world;
let page;
const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmere-downloads-'));

before(async () => {
  world = await startWorld(catalogue());
  page = await newPage(world.browser);
});
after(async () => {
  await world?.stop();
  fs.rmSync(downloads, { recursive: true, force: true });
});

// Signs up and logs in through the form routes; the browser context keeps the cookie.
async function signIn(name) {
  await page.request.post(`${APP_URL}/user/register`, { form: { username: name, email: `${name}@example.org`, password: 'geheim-123' } });
  const login = await page.request.post(`${APP_URL}/user/login`, { form: { username: name, password: 'geheim-123' }, maxRedirects: 0 });
  assert.equal(login.status(), 303);
}

async function createPortfolio(name) {
  const r = await page.request.post(`${APP_URL}/portfolio/create`, { form: { name, base_currency: 'EUR' }, maxRedirects: 0 });
  assert.equal(r.status(), 303);
  return `${APP_URL}${r.headers().location}`;
}

async function record(portfolioUrl, type, stock, amount, price, date) {
  const id = portfolioUrl.split('/').pop();
  const r = await page.request.post(`${APP_URL}/portfolio/transaction`, {
    form: { portfolio_id: id, type, stock, amount, price, date, note: `${type} ${stock}` }, maxRedirects: 0 });
  assert.equal(r.status(), 303);
}

// The positions card as its cell texts, without the "Details" column.
async function positions() {
  return page.locator('.card:has(h3:text("Positionen")) tbody tr').evaluateAll((rows) =>
    rows.map((r) => Array.from(r.cells).slice(0, 5).map((c) => c.innerText.trim())));
}

async function openImportDialog() {
  await page.getByRole('button', { name: 'Importieren', exact: true }).click();
  const dialog = page.locator('#importModal');
  await dialog.waitFor({ state: 'visible' });
  await page.waitForFunction(() => document.getElementById('importModal').classList.contains('show'));
  return dialog;
}

test('export, import into another portfolio through the dialog and the preview, same positions', async () => {
  await signIn('erika');
  const source = await createPortfolio('Quelle');
  await record(source, 'BUY', 'AAPL', '10', '185.5', '2025-07-01');
  await record(source, 'BUY', 'VOD.L', '100', '1250', '2025-07-02');
  await record(source, 'SELL', 'AAPL', '4', '190', '2025-07-03');
  await record(source, 'DIVIDEND', 'AAPL', '2.5', '0', '2025-08-15');

  await page.goto(source);
  const expected = await positions();
  assert.equal(expected.length, 2);
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('link', { name: 'Exportieren' }).click(),
  ]);
  assert.match(download.suggestedFilename(), /^Quelle-\d{4}-\d{2}-\d{2}\.csv$/);
  const file = path.join(downloads, download.suggestedFilename());
  await download.saveAs(file);
  const text = fs.readFileSync(file, 'utf8');
  assert.equal(text.split('\r\n')[0], 'date,type,stock,amount,price,currency,fee,taxes,note');
  assert.match(text, /2025-07-02,BUY,VOD\.L,100,12\.5,GBP,0,0,BUY VOD\.L\r\n/);

  const target = await createPortfolio('Ziel');
  await page.goto(target);
  let dialog = await openImportDialog();
  await dialog.locator('#import-file').setInputFiles(file);
  await Promise.all([
    page.waitForURL(`${APP_URL}/portfolio/import`),
    dialog.getByRole('button', { name: 'Vorschau anzeigen' }).click(),
  ]);
  assert.equal(await page.title(), 'Import: Ziel');
  assert.equal((await page.locator('.page-subtitle').innerText()).trim(), '4 Zeilen: 4 neu, 0 bereits vorhanden, 0 fehlerhaft');
  const previewRows = await page.locator('.card:has(h3:text("Vorschau")) tbody tr').evaluateAll((rows) =>
    rows.map((r) => Array.from(r.cells).map((c) => c.innerText.trim())));
  assert.deepEqual(previewRows[1], ['3', '02.07.2025', 'Kauf', 'VOD.L', '100', '12.5', 'GBP', 'neu']);
  await screenshot(page, 'import-preview');
  await Promise.all([
    page.waitForURL(target),
    page.getByRole('button', { name: 'Importieren', exact: true }).click(),
  ]);
  assert.deepEqual(await positions(), expected);

  // The same file again: every row is there already, so nothing is stored without the tick.
  dialog = await openImportDialog();
  await dialog.locator('#import-file').setInputFiles(file);
  await Promise.all([page.waitForURL(`${APP_URL}/portfolio/import`), dialog.getByRole('button', { name: 'Vorschau anzeigen' }).click()]);
  assert.equal((await page.locator('.page-subtitle').innerText()).trim(), '4 Zeilen: 0 neu, 4 bereits vorhanden, 0 fehlerhaft');
  await page.getByRole('link', { name: 'Abbrechen' }).click();
  await page.waitForURL(target);
  assert.deepEqual(await positions(), expected);
  assert.deepEqual(page.pageErrors, []);
});

test('the dialog refuses a file beyond the limit before sending it, and needs a file or text', async () => {
  const target = await createPortfolio('Leer');
  await page.goto(target);
  const dialog = await openImportDialog();
  await dialog.getByRole('button', { name: 'Vorschau anzeigen' }).click();
  await assert.doesNotReject(dialog.locator('#import-error').waitFor({ state: 'visible' }));
  assert.match(await dialog.locator('#import-error').innerText(), /Bitte wählen Sie eine Datei/);
  await dialog.locator('#import-file').setInputFiles({ name: 'gross.csv', mimeType: 'text/csv', buffer: Buffer.alloc(1100000, 'a') });
  await dialog.getByRole('button', { name: 'Vorschau anzeigen' }).click();
  assert.equal(await dialog.locator('#import-error').innerText(), 'Die Datei ist größer als 1 MiB. Bitte teilen Sie sie in kleinere Dateien auf.');
  assert.equal(page.url(), target);
});

test('at 390 px the two buttons and the preview stay within the screen', async () => {
  const phone = await newPage(world.browser, { viewport: { width: 390, height: 844 } });
  await phone.context().addCookies(await page.context().cookies());
  const target = await createPortfolio('Telefon');
  await phone.goto(target);
  const within = async (locator, name) => {
    const box = await locator.boundingBox();
    assert.ok(box && box.x >= 0 && box.x + box.width <= 390, `${name}: ${JSON.stringify(box)}`);
  };
  await within(phone.getByRole('link', { name: 'Exportieren' }), 'Exportieren');
  await within(phone.getByRole('button', { name: 'Importieren', exact: true }), 'Importieren');
  await screenshot(phone, 'import-header-390');

  await phone.getByRole('button', { name: 'Importieren', exact: true }).click();
  await phone.waitForFunction(() => document.getElementById('importModal').classList.contains('show'));
  await phone.locator('#import-text').fill('Datum;Typ;Wertpapier;Anzahl;Preis\n01.07.2025;Kauf;AAPL;1;2\n02.07.2025;Tausch;AAPL;1;2\n');
  await Promise.all([phone.waitForURL(`${APP_URL}/portfolio/import`), phone.getByRole('button', { name: 'Vorschau anzeigen' }).click()]);
  await within(phone.getByRole('button', { name: 'Importieren', exact: true }), 'Importieren (Vorschau)');
  await within(phone.getByText('Fehlerhafte Zeilen überspringen'), 'Fehlerhafte Zeilen überspringen');
  await screenshot(phone, 'import-preview-390');
  await phone.close();
});
