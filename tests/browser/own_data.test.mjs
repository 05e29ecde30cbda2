// One's own data in Chromium at 1,440 and 390 px: a portfolio renamed and then deleted through
// its dialog, which names it and its number of transactions; the password changed through the
// account page; the download of everything and the deletion of the account through its dialog.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { APP_URL } from './support/app.mjs';
import { newPage, openDialog, screenshot } from './support/browser.mjs';
import { catalogue } from './support/catalogue.mjs';
import { startWorld } from './support/world.mjs';

let world;
const WIDTHS = [1440, 390];

before(async () => {
  world = await startWorld(catalogue());
});
after(async () => {
  await world?.stop();
});

async function signedInPage(name, width, password = 'geheim-123') {
  const page = await newPage(world.browser, { viewport: { width, height: 900 } });
  await page.request.post(`${APP_URL}/user/register`, { form: { username: name, email: `${name}@example.org`, password } });
  const login = await page.request.post(`${APP_URL}/user/login`, { form: { username: name, password }, maxRedirects: 0 });
  assert.equal(login.status(), 303);
  return page;
}

async function createPortfolio(page, name) {
  const r = await page.request.post(`${APP_URL}/portfolio/create`, { form: { name, base_currency: 'EUR' }, maxRedirects: 0 });
  assert.equal(r.status(), 303);
  const url = `${APP_URL}${r.headers().location}`;
  for (const date of ['2025-07-01', '2025-07-02']) {
    const t = await page.request.post(`${APP_URL}/portfolio/transaction`, {
      form: { portfolio_id: url.split('/').pop(), type: 'BUY', stock: 'AAPL', amount: '1', price: '100', date, note: '' }, maxRedirects: 0 });
    assert.equal(t.status(), 303);
  }
  return url;
}

async function withinScreen(page, locator, name, width) {
  const box = await locator.boundingBox();
  assert.ok(box && box.x >= 0 && box.x + box.width <= width + 0.5, `${name} at ${width}px: ${JSON.stringify(box)}`);
}

for (const width of WIDTHS) {
  test(`rename and delete a portfolio at ${width} px`, async () => {
    const page = await signedInPage(`rena${width}`, width);
    const url = await createPortfolio(page, 'Altes Depot');
    await page.goto(url);
    await withinScreen(page, page.getByRole('link', { name: 'Verwalten' }), 'Verwalten', width);
    await Promise.all([page.waitForURL(/\/portfolio\/settings\?id=/), page.getByRole('link', { name: 'Verwalten' }).click()]);
    await page.locator('#settings-name').fill('Neues Depot');
    await page.locator('#settings-description').fill('Für die Rente');
    await withinScreen(page, page.getByRole('button', { name: 'Speichern' }), 'Speichern', width);
    await Promise.all([page.waitForURL(url), page.getByRole('button', { name: 'Speichern' }).click()]);
    assert.equal(await page.title(), 'Neues Depot');
    assert.equal((await page.locator('.page-subtitle').first().innerText()).trim(), 'Für die Rente');

    await page.goto(`${APP_URL}/portfolio/settings?id=${url.split('/').pop()}`);
    const dialog = await openDialog(page, page.getByRole('button', { name: 'Portfolio löschen…' }), 'deletePortfolioModal');
    assert.equal((await dialog.locator('#delete-portfolio-question').innerText()).trim(),
      'Möchten Sie das Portfolio „Neues Depot“ mit 2 Transaktionen wirklich löschen?');
    await withinScreen(page, dialog.getByRole('button', { name: 'Löschen', exact: true }), 'Löschen', width);
    await screenshot(page, `portfolio-delete-${width}`);
    await Promise.all([page.waitForURL(`${APP_URL}/portfolio`), dialog.getByRole('button', { name: 'Löschen', exact: true }).click()]);
    assert.equal(await page.locator('a.dropdown-item', { hasText: 'Neues Depot' }).count(), 0);
    const gone = await page.request.get(url);
    assert.equal(gone.status(), 403);
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });

  test(`change the password, download everything and delete the account at ${width} px`, async () => {
    const name = `konto${width}`;
    const page = await signedInPage(name, width);
    await createPortfolio(page, 'Depot');
    await page.goto(`${APP_URL}/`);
    // On a phone the sidebar's menu opens from its toggler first.
    const toggler = page.locator('.navbar-toggler');
    if (await toggler.isVisible()) await toggler.click();
    await Promise.all([page.waitForURL(`${APP_URL}/account`), page.getByRole('link', { name: 'Mein Konto' }).click()]);
    await page.locator('#current-password').fill('geheim-123');
    await page.locator('#new-password').fill('kurz');
    await page.locator('#new-password-repeat').fill('kurz');
    // The browser itself holds back a new password that is too short.
    await page.getByRole('button', { name: 'Passwort ändern' }).click();
    assert.equal(page.url(), `${APP_URL}/account`);
    assert.equal(await page.locator('#new-password').evaluate((e) => e.validity.tooShort), true);
    await page.locator('#new-password').fill('ein neues Passwort');
    await page.locator('#new-password-repeat').fill('ein neues Passwort');
    await withinScreen(page, page.getByRole('button', { name: 'Passwort ändern' }), 'Passwort ändern', width);
    await Promise.all([page.waitForURL(`${APP_URL}/account?passwort=geaendert`), page.getByRole('button', { name: 'Passwort ändern' }).click()]);
    assert.equal((await page.getByRole('status').innerText()).trim(), 'Ihr Passwort wurde geändert.');
    const relogin = await page.request.post(`${APP_URL}/user/login`, { form: { username: name, password: 'ein neues Passwort' }, maxRedirects: 0 });
    assert.equal(relogin.status(), 303);

    const dialog = await openDialog(page, page.getByRole('button', { name: 'Konto löschen…' }), 'deleteAccountModal');
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      dialog.getByRole('link', { name: 'Alle Daten herunterladen (ZIP)' }).click(),
    ]);
    assert.match(download.suggestedFilename(), /^Quillmere-\d{4}-\d{2}-\d{2}\.zip$/);
    await dialog.locator('#delete-password').fill('ein neues Passwort');
    await withinScreen(page, dialog.getByRole('button', { name: 'Endgültig löschen' }), 'Endgültig löschen', width);
    await screenshot(page, `account-delete-${width}`);
    await Promise.all([page.waitForURL(`${APP_URL}/?konto=geloescht`), dialog.getByRole('button', { name: 'Endgültig löschen' }).click()]);
    // Logged out: the guest's buttons are back, and the name logs in no more.
    assert.equal(await page.locator('#login_buttons button', { hasText: 'Login' }).count(), 1);
    const login = await page.request.post(`${APP_URL}/user/login`, { form: { username: name, password: 'ein neues Passwort' }, maxRedirects: 0 });
    assert.equal(login.status(), 401);
    assert.deepEqual(page.pageErrors, []);
    await page.context().close();
  });
}
