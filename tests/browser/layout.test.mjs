// Every page of a signed-in user (and the guest's start page) in Chromium at a phone's 390 x 844,
// a tablet's 768 x 1024 and a desktop's 1,440 x 900: no horizontal page scroll (on the phone not
// even inside a table: its rows are stacked cards), every button and dialog field inside the
// viewport and clickable, at least 44px high on the phone, the phone's menu button, the sidebar
// marking the page one is on, the allocation donut with one slice per open position, the
// dashboard cards filled by their script, and the type badges' contrast computed from the
// rendered colours. Screenshots of each page at every size go to the artefact folder.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { APP_URL } from './support/app.mjs';
import { newPage, screenshot } from './support/browser.mjs';
import { catalogue } from './support/catalogue.mjs';
import { actionRows, rowAction } from './support/rows.mjs';
import { startWorld } from './support/world.mjs';

const SIZES = [
  { name: 'phone', viewport: { width: 390, height: 844 } },
  { name: 'tablet', viewport: { width: 768, height: 1024 } },
  { name: 'desktop', viewport: { width: 1440, height: 900 } },
];
const isPhone = (page) => page.viewportSize().width < 768;

let world;
let cookies;
let depotA;
let depotB;

// A form post through the browser context's request client, which keeps the session cookie.
async function post(request, path, form) {
  const answer = await request.post(`${APP_URL}${path}`, { form, maxRedirects: 0 });
  assert.equal(answer.status(), 303, `${path}: ${await answer.text()}`);
  return answer.headers().location;
}

before(async () => {
  world = await startWorld(catalogue());
  const page = await newPage(world.browser);
  const request = page.context().request;
  await post(request, '/user/register', { username: 'lena', email: 'lena@example.org', password: 'geheim-123' });
  await post(request, '/user/login', { username: 'lena', password: 'geheim-123' });
  depotA = (await post(request, '/portfolio/create', { name: 'Depot A', base_currency: 'EUR', description: 'Langfristige Anlagen mit einer recht ausführlichen Beschreibung' })).split('/').pop();
  depotB = (await post(request, '/portfolio/create', { name: 'Depot B', base_currency: 'USD', description: '' })).split('/').pop();
  const add = (portfolio, type, stock, amount, price, date) =>
    post(request, '/portfolio/transaction', { portfolio_id: portfolio, type, stock, amount, price, date, note: '' });
  await add(depotA, 'BUY', 'AAPL', '10', '150', '2025-03-03');
  await add(depotA, 'BUY', 'NODIV', '4', '100', '2025-03-04');
  await add(depotA, 'SELL', 'AAPL', '2', '170', '2025-04-01');
  await add(depotA, 'DIVIDEND', 'AAPL', '2.5', '1', '2025-05-10');
  // Enough purchases that the list links to the history.
  for (let day = 10; day < 22; day++) await add(depotA, 'BUY', 'NODIV', '1', '101', `2025-06-${day}`);
  await add(depotB, 'BUY', 'AAPL', '3', '160', '2025-03-05');
  cookies = await page.context().cookies();
  await page.context().close();
});
after(async () => {
  await world?.stop();
});

async function signedInPage(viewport) {
  const page = await newPage(world.browser, { viewport });
  await page.context().addCookies(cookies);
  return page;
}

// The figures of a portfolio page's summary card, by their data-figure names.
async function summaryOf(page, id) {
  await page.goto(`${APP_URL}/portfolio/${id}`);
  return page.locator('[data-figure]').evaluateAll((items) =>
    Object.fromEntries(items.map((i) => [i.dataset.figure, i.textContent.trim().replace(/\s+/g, ' ')])));
}

// Nothing reaches past the right edge of the viewport; from 768px on a wide table may scroll
// inside its card, on a phone not even that.
async function expectNoHorizontalOverflow(page, where) {
  const overflow = await page.evaluate((phone) => {
    const width = document.documentElement.clientWidth;
    const out = [];
    if (document.documentElement.scrollWidth > width) out.push(`document ${document.documentElement.scrollWidth} > ${width}`);
    for (const t of document.querySelectorAll('.table-responsive')) {
      if (phone && t.scrollWidth > t.clientWidth + 0.5) out.push(`table scrolls ${t.scrollWidth} > ${t.clientWidth}`);
    }
    for (const el of document.querySelectorAll('body *')) {
      if (el.closest(phone ? '.modal, script, style, svg, .apexcharts-canvas' : '.table-responsive, .modal, script, style, svg, .apexcharts-canvas')) continue;
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      if (r.right > width + 0.5 || r.left < -0.5) out.push(`${el.tagName}.${el.className} ${Math.round(r.left)}..${Math.round(r.right)}`);
    }
    return out.slice(0, 5);
  }, isPhone(page));
  assert.deepEqual(overflow, [], `${where}: elements beyond the viewport`);
}

// Every visible control of the page (outside closed dialogs) can be reached and clicked.
async function expectControlsClickable(page, scope, where) {
  const controls = page.locator(`${scope} :is(button, a[href], input:not([type=hidden]), select, textarea):visible`);
  const n = await controls.count();
  assert.ok(n > 0, `${where}: no controls found`);
  for (let i = 0; i < n; i++) {
    const c = controls.nth(i);
    if (await c.evaluate((el) => !!el.closest('.modal:not(.show)'))) continue;
    await c.scrollIntoViewIfNeeded();
    const box = await c.boundingBox();
    const vw = page.viewportSize().width;
    assert.ok(box && box.x >= -0.5 && box.x + box.width <= vw + 0.5,
      `${where}: control ${i} (${await c.evaluate((el) => el.outerHTML.slice(0, 80))}) outside the viewport: ${JSON.stringify(box)}`);
    if (isPhone(page)) {
      // A check box is tapped through its label.
      const target = await c.evaluate((el) => el.type === 'checkbox' || el.type === 'radio')
        ? await c.evaluateHandle((el) => el.closest('label') || el) : c;
      const tap = await target.boundingBox();
      assert.ok(tap.height >= 43.5, `${where}: control ${i} (${await c.evaluate((el) => el.outerHTML.slice(0, 80))}) is ${tap.height}px high`);
    }
    await c.click({ trial: true, timeout: 3000 });
  }
}

// Opens a dialog through its trigger; every field and button inside it fits the viewport.
async function expectDialogFits(page, trigger, id, where) {
  await trigger.scrollIntoViewIfNeeded();
  await trigger.click();
  const dialog = page.locator(`#${id}`);
  await page.waitForFunction((i) => document.getElementById(i).classList.contains('show'), id);
  await dialog.locator('.modal-content').waitFor({ state: 'visible' });
  await page.waitForTimeout(350);  // the kit's fade
  await expectControlsClickable(page, `#${id}`, `${where} #${id}`);
  await dialog.locator('.btn-close').click();
  await page.waitForFunction((i) => !document.getElementById(i).classList.contains('show'), id);
  await page.waitForTimeout(350);
}

// The sidebar entry that is marked as the page one is on ("dashboard", "portfolio", ...).
async function markedEntry(page) {
  return page.locator('#sidebar-menu .nav-item.active').evaluateAll((items) => items.map((i) => i.dataset.nav));
}

// On a phone the sidebar is a bar whose menu opens with its button; from 768px on it is open.
async function expectMenu(page, size) {
  const toggle = page.locator('#sidebar-toggle');
  const menu = page.locator('#sidebar-menu');
  if (size.name === 'phone') {
    assert.equal(await menu.isVisible(), false, 'the phone menu starts folded');
    await toggle.click();
    await menu.locator('#portfolioDropdown').waitFor({ state: 'visible' });
    await expectControlsClickable(page, '#sidebar-menu', 'phone menu');
    await toggle.click();
    assert.equal(await menu.isVisible(), false);
  } else {
    assert.equal(await toggle.isVisible(), false);
    assert.equal(await menu.isVisible(), true);
  }
}

function luminance([r, g, b]) {
  const lin = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// The rendered colours of every type badge, as [text, background] in sRGB.
async function badgeColours(page) {
  return page.locator('tbody .badge').evaluateAll((badges) => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 1;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    // Colours may come as color-mix() or oklab(); the canvas turns any of them into sRGB bytes.
    const rgb = (css) => { ctx.clearRect(0, 0, 1, 1); ctx.fillStyle = '#000'; ctx.fillStyle = css; ctx.fillRect(0, 0, 1, 1); return Array.from(ctx.getImageData(0, 0, 1, 1).data).slice(0, 3); };
    return badges.map((b) => ({ text: b.textContent, fg: rgb(getComputedStyle(b).color), bg: rgb(getComputedStyle(b).backgroundColor) }));
  });
}

for (const size of SIZES) {
  test(`${size.name}: the guest's start page`, async () => {
    const page = await newPage(world.browser, { viewport: size.viewport });
    await page.goto(`${APP_URL}/`);
    assert.equal(await page.locator('html').getAttribute('lang'), 'de');
    await expectNoHorizontalOverflow(page, 'guest dashboard');
    await expectMenu(page, size);
    if (size.name === 'phone') await page.locator('#sidebar-toggle').click();
    await expectDialogFits(page, page.locator('#login_buttons').getByRole('button', { name: 'Registrieren' }), 'registerModal', 'guest dashboard');
    await screenshot(page, `guest-dashboard-${size.name}`);
    await page.context().close();
  });

  test(`${size.name}: the dashboard's cards are filled by their script`, async () => {
    const page = await signedInPage(size.viewport);
    const expected = [];
    for (const id of [depotA, depotB]) {
      const s = await summaryOf(page, id);
      expected.push([`Aktueller Wert: ${s.value}`, `Gesamtrendite: ${s['total-return']}`]);
    }
    // Depot A: 8 AAPL and 16 NODIV at 189.84 each (every rate is 1).
    assert.equal(expected[0][0], 'Aktueller Wert: €4556.16');
    await page.goto(`${APP_URL}/`);
    const cards = page.locator('[data-summary-id]');
    assert.equal(await cards.count(), 2);
    await page.locator('[data-summary-value="Gesamtrendite"]').nth(1).waitFor();
    const values = await cards.evaluateAll((list) => list.map((c) => Array.from(c.querySelectorAll('[data-summary-value]')).map((v) => `${v.dataset.summaryValue}: ${v.textContent}`)));
    assert.deepEqual(values, expected);
    assert.deepEqual(await markedEntry(page), ['dashboard']);
    await expectNoHorizontalOverflow(page, 'dashboard');
    await expectControlsClickable(page, '.page-wrapper', 'dashboard');
    await expectMenu(page, size);
    await screenshot(page, `dashboard-${size.name}`);
    await page.context().close();
  });

  test(`${size.name}: the overview and its add dialog`, async () => {
    const page = await signedInPage(size.viewport);
    await page.goto(`${APP_URL}/portfolio`);
    const rows = await page.locator('tr[data-portfolio]').evaluateAll((list) =>
      list.map((r) => Array.from(r.cells).map((c) => c.textContent.trim())));
    assert.deepEqual(rows.map((r) => r.slice(0, 3)), [['Depot A', 'EUR', '16'], ['Depot B', 'USD', '1']]);
    assert.equal(rows[0][4], '€4556.16');
    await expectNoHorizontalOverflow(page, 'overview');
    await expectControlsClickable(page, '.page-wrapper', 'overview');
    await expectDialogFits(page, page.getByRole('button', { name: 'Transaktion hinzufügen' }), 'addTransactionModal', 'overview');
    await screenshot(page, `overview-${size.name}`);
    await page.context().close();
  });

  test(`${size.name}: the portfolio page with its donut, badges and dialogs`, async () => {
    const page = await signedInPage(size.viewport);
    await page.goto(`${APP_URL}/portfolio/${depotA}`);
    await page.locator('#allocationChart .apexcharts-pie-series path').first().waitFor();
    assert.equal(await page.locator('#allocationChart .apexcharts-pie-series path').count(), 2, 'one slice per open position');
    const legend = await page.locator('#allocationChart .apexcharts-legend-text').allTextContents();
    assert.deepEqual(legend.sort(), ['AAPL (33,3 %)', 'NODIV (66,7 %)']);
    assert.deepEqual(await markedEntry(page), ['portfolio']);
    // On a phone the summary comes first; from 1,400px on it sits in the right column, between
    // the two below the tables, which need the width.
    const summary = await page.locator('.portfolio-summary-card').boundingBox();
    const positions = await page.locator('.card:has(h3:text("Positionen"))').boundingBox();
    if (isPhone(page)) assert.ok(summary.y < positions.y, 'the summary above the positions');
    else if (size.viewport.width >= 1400) assert.ok(summary.x > positions.x + positions.width - 1, 'the summary beside the positions');
    else assert.ok(summary.y > positions.y + positions.height, 'the summary below the tables');

    await expectNoHorizontalOverflow(page, 'portfolio page');
    await expectControlsClickable(page, '.page-wrapper', 'portfolio page');
    await expectDialogFits(page, page.getByRole('button', { name: 'Transaktion hinzufügen' }), 'addTransactionModal', 'portfolio page');
    await expectDialogFits(page, await rowAction(actionRows(page).first(), 'Bearbeiten'), 'editTransactionModal', 'portfolio page');
    await expectDialogFits(page, await rowAction(actionRows(page).first(), 'Löschen'), 'deleteTransactionModal', 'portfolio page');
    assert.equal(await page.getByRole('link', { name: 'Alle anzeigen (16)' }).count(), 1);
    await screenshot(page, `portfolio-page-${size.name}`);
    await page.context().close();
  });

  test(`${size.name}: the history page`, async () => {
    const page = await signedInPage(size.viewport);
    await page.goto(`${APP_URL}/portfolio/transactions?id=${depotA}`);
    assert.equal(await page.locator('tbody tr').count(), 16);
    const badges = await badgeColours(page);
    assert.ok(badges.length >= 3);
    for (const b of badges) {
      const [l1, l2] = [luminance(b.fg), luminance(b.bg)].sort((x, y) => y - x);
      const ratio = (l1 + 0.05) / (l2 + 0.05);
      assert.ok(ratio >= 4.5, `badge ${b.text}: contrast ${ratio.toFixed(2)} (${b.fg} on ${b.bg})`);
    }
    assert.ok(new Set(badges.map((b) => b.text)).size >= 3, 'Kauf, Verkauf and Dividende are all checked');

    await expectNoHorizontalOverflow(page, 'history');
    await expectControlsClickable(page, '.page-wrapper', 'history');
    await expectDialogFits(page, await rowAction(actionRows(page).last(), 'Bearbeiten'), 'editTransactionModal', 'history');
    await screenshot(page, `history-${size.name}`);
    await page.context().close();
  });

  test(`${size.name}: the stock page`, async () => {
    const page = await signedInPage(size.viewport);
    await page.goto(`${APP_URL}/details?stock=AAPL`);
    await page.locator('#chart svg').first().waitFor();
    assert.deepEqual(await markedEntry(page), ['securities']);
    await expectNoHorizontalOverflow(page, 'stock page');
    await expectControlsClickable(page, '.page-wrapper', 'stock page');
    await expectDialogFits(page, page.getByRole('button', { name: 'Zu Portfolio hinzufügen' }).locator('visible=true').first(), 'addToPortfolioModal', 'stock page');
    await screenshot(page, `stock-page-${size.name}`);
    await page.context().close();
  });

  test(`${size.name}: the securities page, reached through the sidebar`, async () => {
    const page = await signedInPage(size.viewport);
    await page.goto(`${APP_URL}/`);
    if (isPhone(page)) await page.locator('#sidebar-toggle').click();
    await Promise.all([page.waitForNavigation({ url: `${APP_URL}/securities` }), page.locator('#sidebar-menu').getByRole('link', { name: 'Wertpapiere' }).click()]);
    assert.deepEqual(await markedEntry(page), ['securities']);
    const rows = await page.locator('tbody tr').evaluateAll((list) => list.map((r) => Array.from(r.cells).slice(0, 3).map((c) => c.textContent.trim())));
    assert.deepEqual(rows, [['AAPL', 'Depot A, Depot B', '4'], ['NODIV', 'Depot A', '13']]);
    await expectNoHorizontalOverflow(page, 'securities');
    await expectControlsClickable(page, '.page-wrapper', 'securities');
    await screenshot(page, `securities-${size.name}`);
    await Promise.all([page.waitForNavigation({ url: `${APP_URL}/details?stock=AAPL` }), page.getByRole('link', { name: 'AAPL', exact: true }).click()]);
    await page.context().close();
  });
}

test('from 1,024 px the transaction tables fit their cards and each row\'s menu works', async () => {
  for (const width of [1024, 1280]) {
    const page = await signedInPage({ width, height: 800 });
    for (const path of [`/portfolio/${depotA}`, `/portfolio/transactions?id=${depotA}`]) {
      await page.goto(`${APP_URL}${path}`);
      const where = `${width}px ${path}`;
      const scroll = await page.locator('.table-responsive:has(.row-actions)').evaluate((t) => [t.scrollWidth, t.clientWidth]);
      assert.ok(scroll[0] <= scroll[1], `${where}: the table needs ${scroll[0]}px and gets ${scroll[1]}px`);
      await expectNoHorizontalOverflow(page, where);
      await expectControlsClickable(page, 'tbody', where);
      const edit = await rowAction(actionRows(page).first(), 'Löschen');
      await expectControlsClickable(page, 'tbody .dropdown-menu.show', `${where} row menu`);
      assert.equal(await edit.isVisible(), true);
    }
    await page.context().close();
  }
});

test('the dialogs relabel a dividend and say in which currency the price is read', async () => {
  const page = await signedInPage({ width: 1440, height: 900 });
  const hint = (id) => page.locator(`#${id} [data-role="price-hint"]`);
  const waitForHint = (id, text) => page.waitForFunction(([i, t]) =>
    document.querySelector(`#${i} [data-role="price-hint"]`).textContent === t, [id, text]);
  const enterStock = async (dialog, field, symbol) => {
    await dialog.locator(field).fill(symbol);
    await dialog.locator(field).dispatchEvent('change');
  };

  // The overview: the base currency of the chosen portfolio stands in for an unknown symbol.
  await page.goto(`${APP_URL}/portfolio`);
  await page.getByRole('button', { name: 'Transaktion hinzufügen' }).click();
  let dialog = page.locator('#addTransactionModal');
  await dialog.locator('#transaction-portfolio').selectOption({ label: 'Depot B (USD)' });
  await enterStock(dialog, '#transaction-stock', 'UNKNOWN');
  await waitForHint('addTransactionModal', 'Preis in USD');
  await enterStock(dialog, '#transaction-stock', 'VOD.L');
  await waitForHint('addTransactionModal', 'Preis in Pence (GBp)');

  // The portfolio page: the suffix follows the symbol; a dividend is an amount with price 1.
  await page.goto(`${APP_URL}/portfolio/${depotA}`);
  await page.getByRole('button', { name: 'Transaktion hinzufügen' }).click();
  dialog = page.locator('#addTransactionModal');
  await page.waitForFunction(() => document.getElementById('addTransactionModal').classList.contains('show'));
  await enterStock(dialog, '#transaction-stock', 'VOD.L');
  await waitForHint('addTransactionModal', 'Preis in Pence (GBp)');
  assert.equal(await dialog.locator('[data-role="price-currency"]').textContent(), 'GBp');
  await enterStock(dialog, '#transaction-stock', 'AAPL');
  await waitForHint('addTransactionModal', 'Preis in USD');
  assert.equal(await hint('addTransactionModal').textContent(), 'Preis in USD');
  await dialog.locator('#transaction-type').selectOption('DIVIDEND');
  assert.equal(await dialog.locator('label[for="transaction-amount"]').textContent(), 'Betrag (USD)');
  assert.equal(await dialog.locator('#transaction-price').isVisible(), false);
  assert.equal(await dialog.locator('#transaction-price').inputValue(), '1');
  await dialog.locator('#transaction-amount').fill('3.5');
  await dialog.locator('#transaction-date').fill('2025-06-30');
  await Promise.all([
    page.waitForNavigation({ url: `${APP_URL}/portfolio/${depotA}` }),
    dialog.getByRole('button', { name: 'Speichern', exact: true }).click(),
  ]);
  const row = page.locator('.card:has(h3:text("Letzte Transaktionen")) tbody tr').first();
  assert.deepEqual(await row.evaluate((r) => Array.from(r.cells).slice(0, 7).map((c) => c.textContent.trim())),
    ['30.06.2025', 'Dividende', 'AAPL', '3.500', '1.00 USD', '1.00 EUR', '3.50 USD']);

  // Editing that dividend keeps the amount's label and the hidden price of 1; back to a
  // purchase, the price field returns with the stored price.
  await (await rowAction(row, 'Bearbeiten')).click();
  dialog = page.locator('#editTransactionModal');
  await page.waitForFunction(() => document.getElementById('editTransactionModal').classList.contains('show'));
  assert.equal(await dialog.locator('#edit-transaction-price').isVisible(), false);
  assert.equal(await dialog.locator('#edit-transaction-amount').inputValue(), '3.5');
  await waitForHint('editTransactionModal', 'Preis in USD');
  assert.equal(await dialog.locator('label[for="edit-transaction-amount"]').textContent(), 'Betrag (USD)');
  await dialog.locator('#edit-transaction-type').selectOption('BUY');
  assert.equal(await dialog.locator('label[for="edit-transaction-amount"]').textContent(), 'Anzahl');
  assert.equal(await dialog.locator('#edit-transaction-price').isVisible(), true);
  assert.equal(await dialog.locator('#edit-transaction-price').inputValue(), '1');
  assert.deepEqual(page.pageErrors, []);
  await page.context().close();
});
