// A user's whole path through the real dialogs in Chromium: register, log in, create a
// portfolio, add a transaction from the stock page, then edit and delete it on the portfolio
// page with the dialogs that the page script fills from the clicked row.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { APP_URL } from './support/app.mjs';
import { newPage, openDialog, screenshot } from './support/browser.mjs';
import { catalogue } from './support/catalogue.mjs';
import { actionRows, rowAction } from './support/rows.mjs';
import { startWorld } from './support/world.mjs';

let world;
let page;
let portfolioUrl;

const todayUtc = () => new Date().toISOString().slice(0, 10);
const germanDate = (iso) => iso.split('-').reverse().join('.');

before(async () => {
  world = await startWorld(catalogue());
  // Local midnight comes early east of UTC; the dialogs still take today's UTC date.
  page = await newPage(world.browser, { timezoneId: 'Pacific/Kiritimati' });
});
after(async () => {
  await world?.stop();
});

// Submits a dialog's form and waits for the page that the redirect leads to (which may be the
// page the form was on).
async function submit(dialog, name, urlPattern) {
  const [answer] = await Promise.all([
    page.waitForNavigation({ url: urlPattern }),
    dialog.getByRole('button', { name, exact: true }).click(),
  ]);
  assert.equal(answer.status(), 200, `${answer.url()}: ${await answer.text()}`);
}

// The rows of "Letzte Transaktionen" as their cell texts.
async function transactionRows() {
  return page.locator('.card:has(h3:text("Letzte Transaktionen")) tbody tr').evaluateAll((rows) =>
    rows.map((r) => Array.from(r.cells).slice(0, 7).map((c) => c.textContent.trim())));
}

test('register, log in and create a portfolio through the dialogs', async () => {
  await page.goto(`${APP_URL}/`);
  let dialog = await openDialog(page, page.locator('#login_buttons').getByRole('button', { name: 'Registrieren' }), 'registerModal');
  await dialog.locator('#register-username').fill('erika');
  await dialog.locator('#register-email').fill('erika@example.org');
  await dialog.locator('#register-password').fill('geheim-123');
  await dialog.getByRole('button', { name: 'Registrieren', exact: true }).click();

  // The registration leads straight to the login dialog, the name already filled in.
  dialog = page.locator('#loginModal');
  await page.waitForFunction(() => document.getElementById('loginModal').classList.contains('show'));
  assert.equal(await dialog.locator('#login-username').inputValue(), 'erika');
  await dialog.locator('#login-password').fill('geheim-123');
  await submit(dialog, 'Anmelden', `${APP_URL}/`);
  await page.locator('#login_buttons').getByRole('button', { name: 'Logout' }).waitFor();
  assert.match(await page.locator('.card-title').first().textContent(), /Willkommen, erika!/);

  await page.locator('#portfolioDropdown').click();
  assert.equal(await page.locator('.dropdown-menu.show .dropdown-item-text').textContent(), 'Keine Portfolios vorhanden');
  dialog = await openDialog(page, page.getByRole('link', { name: 'Neues Portfolio erstellen' }), 'createPortfolioModal');
  await dialog.locator('#portfolio-name').fill('Depot <b>1</b>');
  await dialog.locator('#portfolio-currency').selectOption('USD');
  await dialog.locator('#portfolio-description').fill('Langfristig');
  await submit(dialog, 'Portfolio erstellen', /\/portfolio\/\d+$/);
  portfolioUrl = page.url();
  assert.equal(await page.title(), 'Depot <b>1</b>');
  assert.equal(await page.locator('h2.page-title').textContent(), 'Depot <b>1</b> (USD)');

  await page.goto(`${APP_URL}/`);
  await page.locator('#portfolioDropdown').click();
  const entry = page.locator('.dropdown-menu.show a.dropdown-item', { hasText: 'Depot <b>1</b>' });
  assert.equal(await entry.getAttribute('href'), new URL(portfolioUrl).pathname);
  await screenshot(page, 'dashboard');
});

test('the stock page dialog records a transaction that the portfolio page then shows', async () => {
  assert.ok(portfolioUrl, 'needs the portfolio of the first test');
  await page.goto(`${APP_URL}/details?stock=AAPL`);
  await page.locator('#chart svg').first().waitFor();
  const dialog = await openDialog(page, page.getByRole('button', { name: 'Zu Portfolio hinzufügen' }).first(), 'addToPortfolioModal');
  assert.deepEqual(await dialog.locator('#portfolio-select option').allTextContents(),
    ['Wählen Sie ein Portfolio', 'Depot <b>1</b> (USD)']);
  await dialog.locator('#portfolio-select').selectOption({ label: 'Depot <b>1</b> (USD)' });
  await dialog.locator('#transaction-type').selectOption('BUY');
  await dialog.locator('#transaction-amount').fill('2.5');
  assert.equal(await dialog.locator('#transaction-price').inputValue(), '189.84');
  assert.equal(await dialog.locator('#transaction-date').inputValue(), todayUtc());
  await dialog.locator('#transaction-note').fill('<i>erster Kauf</i>');
  await submit(dialog, 'Zu Portfolio hinzufügen', portfolioUrl);

  assert.deepEqual(await transactionRows(), [
    [germanDate(todayUtc()), 'Kauf', 'AAPL', '2.500', '189.84 USD', '-', '474.60 USD'],
  ]);
  const positions = page.locator('.card:has(h3:text("Positionen")) tbody tr');
  assert.equal(await positions.count(), 1);
  assert.match(await positions.first().textContent(), /AAPL/);
  // The page's own add dialog starts with today's UTC date too.
  assert.equal(await page.inputValue('#addTransactionModal #transaction-date'), todayUtc());
  await screenshot(page, 'portfolio-page');
});

test('"Bearbeiten" fills the edit dialog from its row and saving changes the transaction', async () => {
  assert.ok(portfolioUrl, 'needs the transaction of the second test');
  await page.goto(portfolioUrl);
  const dialog = await openDialog(page, await rowAction(actionRows(page), 'Bearbeiten'), 'editTransactionModal');
  const values = await dialog.evaluate((d) =>
    Object.fromEntries(['edit-activity-id', 'edit-transaction-type', 'edit-transaction-stock', 'edit-transaction-amount',
      'edit-transaction-price', 'edit-transaction-date', 'edit-transaction-note'].map((id) => [id, d.querySelector(`#${id}`).value])));
  assert.match(values['edit-activity-id'], /^\d+$/);
  delete values['edit-activity-id'];
  assert.deepEqual(values, {
    // The stored numbers in their shortest exact form.
    'edit-transaction-type': 'BUY', 'edit-transaction-stock': 'AAPL', 'edit-transaction-amount': '2.5',
    'edit-transaction-price': '189.84', 'edit-transaction-date': todayUtc(), 'edit-transaction-note': '<i>erster Kauf</i>',
  });
  assert.equal(await dialog.locator('i').count(), 0);

  await dialog.locator('#edit-transaction-amount').fill('3');
  await dialog.locator('#edit-transaction-price').fill('150.5');
  await dialog.locator('#edit-transaction-date').fill('2025-07-05');
  await submit(dialog, 'Speichern', portfolioUrl);
  assert.deepEqual(await transactionRows(), [['05.07.2025', 'Kauf', 'AAPL', '3.000', '150.50 USD', '-', '451.50 USD']]);
});

test('"Löschen" shows the row in the delete dialog as text and deleting removes it', async () => {
  assert.ok(portfolioUrl, 'needs the transaction of the second test');
  // A second transaction whose symbol carries markup, through the page's own add dialog.
  await page.goto(portfolioUrl);
  const add = await openDialog(page, page.getByRole('button', { name: 'Transaktion hinzufügen' }), 'addTransactionModal');
  await add.locator('#transaction-type').selectOption('DIVIDEND');
  await add.locator('#transaction-stock').fill('<b>X</b>');
  await add.locator('#transaction-amount').fill('0.5');
  // A dividend is an amount: the price field is hidden and sends 1.
  assert.equal(await add.locator('#transaction-price').isVisible(), false);
  assert.equal(await add.locator('#transaction-price').inputValue(), '1');
  await add.locator('#transaction-date').fill('2025-07-06');
  await submit(add, 'Speichern', portfolioUrl);
  assert.equal((await transactionRows()).length, 2);

  const row = page.locator('tr', { hasText: '<b>X</b>' });
  let dialog = await openDialog(page, await rowAction(row, 'Löschen'), 'deleteTransactionModal');
  const details = dialog.locator('#delete-transaction-details');
  // Symbols are kept in capitals.
  assert.equal(await details.innerText(), 'DIVIDEND - <B>X</B>\n0.500 Stück am 06.07.2025');
  assert.equal(await details.locator('strong').textContent(), 'DIVIDEND');
  assert.equal(await details.locator('b').count(), 0);
  await submit(dialog, 'Löschen', portfolioUrl);
  assert.deepEqual(await transactionRows(), [['05.07.2025', 'Kauf', 'AAPL', '3.000', '150.50 USD', '-', '451.50 USD']]);

  dialog = await openDialog(page, await rowAction(actionRows(page), 'Löschen'), 'deleteTransactionModal');
  assert.equal(await dialog.locator('#delete-transaction-details').innerText(), 'BUY - AAPL\n3.000 Stück am 05.07.2025');
  await submit(dialog, 'Löschen', portfolioUrl);
  assert.deepEqual(await transactionRows(), [['Keine Transaktionen vorhanden']]);
  assert.deepEqual(page.pageErrors, []);
});
