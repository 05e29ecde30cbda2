// The search bar on every page, in Chromium against the real server: the debounce and the
// two-character minimum, the result texts (inserted as text), the arrow keys, Enter, outside
// clicks and the submit rule.
import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, test } from 'node:test';

import { APP_URL } from './support/app.mjs';
import { newPage } from './support/browser.mjs';
import { catalogue } from './support/catalogue.mjs';
import { startWorld } from './support/world.mjs';

let world;
let page;

before(async () => {
  world = await startWorld(catalogue());
});
after(async () => {
  await world?.stop();
});
beforeEach(async () => {
  page = await newPage(world.browser);
  await page.goto(`${APP_URL}/`);
  world.quotes.requests.length = 0;
});
afterEach(async () => {
  await page.context().close();
});

const searches = () => world.quotes.requests.filter((r) => r.path === '/v1/finance/search').map((r) => r.query.get('q'));
const entryTexts = () => page.locator('#search-dropdown .dropdown-item-search').allTextContents();
const activeIndexes = () =>
  page.$$eval('#search-dropdown .dropdown-item-search', (items) =>
    items.flatMap((el, i) => (el.classList.contains('active') ? [i] : [])));
const listShown = () => page.$eval('#search-dropdown', (el) => el.classList.contains('show'));

// Types the text into the empty search field and waits for the answer's entries.
async function searchFor(text, entries) {
  await page.locator('#stock-search-input').fill('');
  await page.locator('#stock-search-input').click();
  await page.keyboard.type(text);
  await page.locator('#search-dropdown.show .dropdown-item-search').nth(entries - 1).waitFor();
}

// Long enough for a pending 300 ms timer to have fired and its request to have arrived.
const settle = () => page.waitForTimeout(800);

test('one letter, also between blanks, sends nothing; more letters send one request after the last keystroke', async () => {
  const input = page.locator('#stock-search-input');
  await input.click();
  await page.keyboard.type('a');
  await settle();
  assert.deepEqual(searches(), []);
  assert.equal(await listShown(), false);

  await input.fill('  a  ');
  await settle();
  assert.deepEqual(searches(), []);

  await input.fill('');
  await page.keyboard.type('appl');
  await page.locator('#search-dropdown.show .dropdown-item-search').first().waitFor();
  await settle();
  // Typed key by key, but only the text after the last keystroke went out, trimmed.
  assert.deepEqual(searches(), ['appl']);

  // Back to one letter: the list is hidden and emptied, and nothing is asked.
  await input.fill('a');
  await settle();
  assert.equal(await listShown(), false);
  assert.deepEqual(await entryTexts(), []);
  assert.deepEqual(searches(), ['appl']);
});

test('entries show the long name, else the short name, else the symbol, all as text', async () => {
  await searchFor('appl', 3);
  assert.deepEqual(await entryTexts(), [
    'Apple Inc. (AAPL)',
    '<img src=x onerror="window.__xss=1">Applied & <b>Co</b> (APLD)',
    'AppX Short (APPX)',
  ]);
  assert.equal(await page.locator('#search-dropdown img, #search-dropdown b').count(), 0);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  const hrefs = await page.$$eval('#search-dropdown a', (as) => as.map((a) => a.getAttribute('href')));
  assert.deepEqual(hrefs, ['/details?stock=AAPL', '/details?stock=APLD', '/details?stock=APPX']);

  await searchFor('symbol', 1);
  assert.deepEqual(await entryTexts(), ['SYMONLY (SYMONLY)']);
  await searchFor('gspc', 1);
  assert.equal(await page.getAttribute('#search-dropdown a', 'href'), '/details?stock=%5EGSPC');
});

test('arrow keys move the highlight with wrap-around; ArrowUp from nothing lands on the second-to-last', async () => {
  await searchFor('appl', 3);
  assert.deepEqual(await activeIndexes(), []);
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(await activeIndexes(), [1]);
  await page.keyboard.press('ArrowDown');
  assert.deepEqual(await activeIndexes(), [2]);
  await page.keyboard.press('ArrowDown');
  assert.deepEqual(await activeIndexes(), [0]);
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(await activeIndexes(), [2]);
  // The arrow keys do not move the caret (their default action is suppressed).
  assert.equal(await page.$eval('#stock-search-input', (el) => el.selectionStart), 4);

  // New input resets the selection: ArrowDown starts at the first entry again.
  await searchFor('appl', 3);
  await page.keyboard.press('ArrowDown');
  assert.deepEqual(await activeIndexes(), [0]);
});

test('Enter opens the highlighted entry', async () => {
  await searchFor('appl', 3);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await Promise.all([page.waitForURL(`${APP_URL}/details?stock=APLD`), page.keyboard.press('Enter')]);
});

test('Enter or "Suchen" without a highlight opens the first result, also after an outside click hid the list', async () => {
  await searchFor('appl', 3);
  await page.mouse.click(700, 600);
  assert.equal(await listShown(), false);
  assert.equal((await entryTexts()).length, 3);
  await Promise.all([page.waitForURL(`${APP_URL}/details?stock=AAPL`), page.getByRole('button', { name: 'Suchen' }).click()]);

  await page.goto(`${APP_URL}/portfolio`);
  await searchFor('appl', 3);
  await Promise.all([page.waitForURL(`${APP_URL}/details?stock=AAPL`), page.keyboard.press('Enter')]);
});

test('a highlighted entry wins over the first when "Suchen" is pressed', async () => {
  await searchFor('appl', 3);
  await page.keyboard.press('ArrowUp');
  await Promise.all([page.waitForURL(`${APP_URL}/details?stock=APLD`), page.getByRole('button', { name: 'Suchen' }).click()]);
});

test('no results show "Keine Ergebnisse", and Enter or "Suchen" then go nowhere', async () => {
  for (const text of ['zzz', 'nothing']) {
    await searchFor(text, 1);
    assert.deepEqual(await entryTexts(), ['Keine Ergebnisse']);
    assert.equal(await page.locator('#search-dropdown a').count(), 0);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Suchen' }).click();
    await page.waitForTimeout(300);
    assert.equal(page.url(), `${APP_URL}/`);
  }
  assert.deepEqual(page.pageErrors, []);
});
