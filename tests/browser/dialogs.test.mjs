// The dialogs answer inside themselves, in Chromium against the real server: a refused post shows
// the server's words in the dialog with every field kept; while a post is on its way its button
// is disabled with a spinner and a second click sends nothing; a registration opens the login
// dialog with the name filled in; and a page reached by a link that fails is shown inside the
// page frame with a way back.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { APP_URL } from './support/app.mjs';
import { newPage, openDialog, screenshot } from './support/browser.mjs';
import { catalogue } from './support/catalogue.mjs';
import { actionRows, rowAction } from './support/rows.mjs';
import { startWorld } from './support/world.mjs';

const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1440, height: 900 };

let world;

before(async () => {
  world = await startWorld(catalogue());
});
after(async () => {
  await world?.stop();
});

// The dialog's message, once the script has shown one.
async function messageOf(dialog) {
  const slot = dialog.locator('[data-dialog-message]');
  await slot.waitFor({ state: 'visible' });
  return { kind: await slot.getAttribute('class'), text: await slot.textContent() };
}

// The posts the page sent to a path, counted at the browser.
function countPosts(page, path) {
  const seen = { n: 0 };
  page.on('request', (r) => { if (r.method() === 'POST' && new URL(r.url()).pathname === path) seen.n++; });
  return seen;
}

test('phone: registration, a taken name and a wrong password are answered inside the dialogs', async () => {
  const page = await newPage(world.browser, { viewport: PHONE });
  await page.goto(`${APP_URL}/`);
  // The phone's menu holds the account buttons; it stays open once opened.
  const openMenu = async () => {
    if (!(await page.locator('#login_buttons').isVisible())) await page.locator('#sidebar-toggle').click();
  };

  await openMenu();
  let dialog = await openDialog(page, page.locator('#login_buttons').getByRole('button', { name: 'Registrieren' }), 'registerModal');
  await dialog.locator('#register-username').fill('mara');
  await dialog.locator('#register-email').fill('mara@example.org');
  await dialog.locator('#register-password').fill('geheim-123');
  await dialog.getByRole('button', { name: 'Registrieren', exact: true }).click();

  // Success: the login dialog opens with the name filled in and says why.
  const login = page.locator('#loginModal');
  await page.waitForFunction(() => document.getElementById('loginModal').classList.contains('show'));
  assert.equal(await login.locator('#login-username').inputValue(), 'mara');
  assert.deepEqual(await messageOf(login), { kind: 'alert alert-success', text: 'Registrierung erfolgreich. Sie können sich jetzt anmelden.' });
  // Once shown, the password field (the first empty one) has the focus.
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'login-password');
  await screenshot(page, 'dialog-login-after-registration-phone');

  // A wrong password: the server's words in the dialog, the name kept, the button usable again.
  await login.locator('#login-password').fill('falsch');
  await login.getByRole('button', { name: 'Anmelden', exact: true }).click();
  assert.deepEqual(await messageOf(login), { kind: 'alert alert-danger', text: 'Falsches Passwort' });
  assert.equal(await login.locator('#login-username').inputValue(), 'mara');
  assert.equal(await login.getByRole('button', { name: 'Anmelden', exact: true }).isEnabled(), true);
  assert.equal(page.url(), `${APP_URL}/`);
  await screenshot(page, 'dialog-login-error-phone');
  await login.locator('.btn-close').click();
  await page.waitForFunction(() => !document.getElementById('loginModal').classList.contains('show'));
  await page.waitForTimeout(300);

  // The same name again: 409 and its text, every field as typed.
  await openMenu();
  dialog = await openDialog(page, page.locator('#login_buttons').getByRole('button', { name: 'Registrieren' }), 'registerModal');
  await dialog.locator('#register-username').fill('mara');
  await dialog.locator('#register-email').fill('mara2@example.org');
  await dialog.locator('#register-password').fill('anderes-pw');
  await dialog.getByRole('button', { name: 'Registrieren', exact: true }).click();
  assert.deepEqual(await messageOf(dialog), { kind: 'alert alert-danger', text: 'Benutzername bereits vergeben' });
  assert.deepEqual(
    await Promise.all(['#register-username', '#register-email', '#register-password'].map((f) => dialog.locator(f).inputValue())),
    ['mara', 'mara2@example.org', 'anderes-pw']);
  await screenshot(page, 'dialog-register-taken-phone');

  // Closed (once its fade has ended), the dialog drops the last attempt's message.
  await dialog.locator('.btn-close').click();
  await dialog.locator('[data-dialog-message]').waitFor({ state: 'hidden', timeout: 5000 });
  assert.deepEqual(page.pageErrors, []);
  await page.context().close();
});

test('desktop: a post on its way disables its button with a spinner and is sent once', async () => {
  const page = await newPage(world.browser, { viewport: DESKTOP });
  await page.goto(`${APP_URL}/`);
  // Hold the login post until the page has been looked at.
  let release;
  const held = new Promise((ok) => { release = ok; });
  await page.route('**/user/login', async (route) => { await held; await route.continue(); });
  const posts = countPosts(page, '/user/login');

  const dialog = await openDialog(page, page.locator('#login_buttons').getByRole('button', { name: 'Login' }), 'loginModal');
  await dialog.locator('#login-username').fill('mara');
  await dialog.locator('#login-password').fill('geheim-123');
  const button = dialog.locator('button[type=submit]');
  await button.click();
  await dialog.locator('button[type=submit] [data-dialog-spinner].spinner-border').waitFor();
  assert.equal(await button.isDisabled(), true);
  // Enter in a field submits the form again; the script sends nothing while one is on its way.
  await dialog.locator('#login-password').press('Enter');
  await page.waitForTimeout(200);
  await screenshot(page, 'dialog-login-sending-desktop');
  assert.equal(posts.n, 1);

  await Promise.all([page.waitForNavigation({ url: `${APP_URL}/` }), release()]);
  await page.locator('#login_buttons').getByRole('button', { name: 'Logout' }).waitFor();
  assert.equal(posts.n, 1);
  await page.context().close();
});

test('desktop: the portfolio and transaction dialogs show a lapsed session inside themselves', async () => {
  const page = await newPage(world.browser, { viewport: DESKTOP });
  const request = page.context().request;
  await request.post(`${APP_URL}/user/login`, { form: { username: 'mara', password: 'geheim-123' }, maxRedirects: 0 });
  const created = await request.post(`${APP_URL}/portfolio/create`, { form: { name: 'Depot M', base_currency: 'EUR' }, maxRedirects: 0 });
  const portfolio = created.headers().location;
  await page.goto(`${APP_URL}${portfolio}`);

  // Logged out in another tab: the next post is refused, and the dialog says so.
  await page.context().clearCookies();
  let dialog = await openDialog(page, page.getByRole('button', { name: 'Transaktion hinzufügen' }), 'addTransactionModal');
  await dialog.locator('#transaction-type').selectOption('BUY');
  await dialog.locator('#transaction-stock').fill('AAPL');
  await dialog.locator('#transaction-amount').fill('2');
  await dialog.locator('#transaction-price').fill('150');
  await dialog.getByRole('button', { name: 'Speichern', exact: true }).click();
  assert.deepEqual(await messageOf(dialog), { kind: 'alert alert-danger', text: 'Nicht angemeldet' });
  assert.equal(await dialog.locator('#transaction-amount').inputValue(), '2');
  await screenshot(page, 'dialog-transaction-error-desktop');
  await dialog.locator('.btn-close').click();
  await page.waitForFunction(() => !document.getElementById('addTransactionModal').classList.contains('show'));
  await page.waitForTimeout(300);

  await page.locator('#portfolioDropdown').click();
  dialog = await openDialog(page, page.getByRole('link', { name: 'Neues Portfolio erstellen' }), 'createPortfolioModal');
  await dialog.locator('#portfolio-name').fill('Depot N');
  await dialog.locator('#portfolio-currency').selectOption('USD');
  await dialog.getByRole('button', { name: 'Portfolio erstellen', exact: true }).click();
  assert.deepEqual(await messageOf(dialog), { kind: 'alert alert-danger', text: 'Nicht angemeldet' });
  assert.equal(await dialog.locator('#portfolio-name').inputValue(), 'Depot N');
  assert.deepEqual(page.pageErrors, []);
  await page.context().close();
});

test('desktop: the edit, delete, import and stock page dialogs show a refusal inside themselves too', async () => {
  const setup = await newPage(world.browser, { viewport: DESKTOP });
  const request = setup.context().request;
  await request.post(`${APP_URL}/user/login`, { form: { username: 'mara', password: 'geheim-123' }, maxRedirects: 0 });
  const added = await request.post(`${APP_URL}/portfolio/transaction`, {
    form: { portfolio_id: '1', type: 'BUY', stock: 'AAPL', amount: '1', price: '150', date: '2025-06-02', note: '' }, maxRedirects: 0 });
  assert.equal(added.status(), 303, await added.text());
  const cookies = await setup.context().cookies();
  await setup.context().close();

  const cases = [
    { path: '/portfolio/1', id: 'editTransactionModal', trigger: (p) => rowAction(actionRows(p).first(), 'Bearbeiten'), submit: 'Speichern' },
    { path: '/portfolio/1', id: 'deleteTransactionModal', trigger: (p) => rowAction(actionRows(p).first(), 'Löschen'), submit: 'Löschen' },
    { path: '/portfolio/1', id: 'importModal', trigger: (p) => p.getByRole('button', { name: 'Importieren' }), submit: 'Vorschau anzeigen',
      fill: (d) => d.locator('#import-text').fill('Datum;Typ;Wertpapier;Anzahl;Preis\n01.07.2025;Kauf;AAPL;1;1\n') },
    { path: '/details?stock=AAPL', id: 'addToPortfolioModal', trigger: (p) => p.getByRole('button', { name: 'Zu Portfolio hinzufügen' }).locator('visible=true').first(),
      submit: 'Zu Portfolio hinzufügen',
      fill: async (d) => {
        await d.locator('#portfolio-select').selectOption({ index: 1 });
        await d.locator('#transaction-type').selectOption('BUY');
        await d.locator('#transaction-amount').fill('1');
      } },
  ];
  for (const c of cases) {
    const page = await newPage(world.browser, { viewport: DESKTOP });
    await page.context().addCookies(cookies);
    await page.goto(`${APP_URL}${c.path}`);
    const dialog = await openDialog(page, await c.trigger(page), c.id);
    if (c.fill) await c.fill(dialog);
    await page.context().clearCookies();  // logged out elsewhere meanwhile
    await dialog.getByRole('button', { name: c.submit, exact: true }).click();
    assert.deepEqual(await messageOf(dialog), { kind: 'alert alert-danger', text: 'Nicht angemeldet' }, c.id);
    assert.equal(page.url(), `${APP_URL}${c.path}`, `${c.id}: the page stays`);
    await page.context().close();
  }
});

for (const [name, viewport] of [['phone', PHONE], ['desktop', DESKTOP]]) {
  test(`${name}: a portfolio after logout is shown in the frame with a way back`, async () => {
    const page = await newPage(world.browser, { viewport });
    const answer = await page.goto(`${APP_URL}/portfolio/1`);
    assert.equal(answer.status(), 401);
    assert.equal(await page.locator('[data-error-message]').textContent(), 'Benutzer nicht gefunden');
    assert.equal(await page.title(), 'Benutzer nicht gefunden');
    await screenshot(page, `error-page-${name}`);
    // The way back: log in right there, or go to the start page.
    const dialog = await openDialog(page, page.locator('.empty-action').getByRole('button', { name: 'Anmelden' }), 'loginModal');
    await dialog.locator('#login-username').fill('mara');
    await dialog.locator('#login-password').fill('geheim-123');
    await Promise.all([page.waitForNavigation({ url: `${APP_URL}/` }), dialog.getByRole('button', { name: 'Anmelden', exact: true }).click()]);
    await page.goto(`${APP_URL}/portfolio/1`);
    assert.equal(await page.locator('h2.page-title').textContent(), 'Depot M (EUR)');
    await page.context().close();
  });
}
