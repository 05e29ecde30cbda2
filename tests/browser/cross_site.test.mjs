// A page of another site posting to this one with the visitor's browser: the browser names that
// site as the post's origin, so the post is refused before anything reads it (and the session
// cookie is not sent along either); a plain link from that site still arrives signed in.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, test } from 'node:test';

import { APP_URL } from './support/app.mjs';
import { newPage } from './support/browser.mjs';
import { catalogue } from './support/catalogue.mjs';
import { startWorld } from './support/world.mjs';

let world;
let page;
let otherSite;

// "localhost" is another site than "127.0.0.1", on which the server is reached.
function startOtherSite() {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    if (req.url === '/post') {
      res.end(`<form id="f" method="post" action="${APP_URL}/portfolio/create">
        <input name="name" value="Fremd"><input name="base_currency" value="EUR"></form>
        <script>document.getElementById('f').submit();</script>`);
    } else {
      res.end(`<a id="back" href="${APP_URL}/">zurück</a>`);
    }
  });
  return new Promise((ok) =>
    server.listen(0, '127.0.0.1', () =>
      ok({
        url: `http://localhost:${server.address().port}`,
        close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
      })));
}

// Posts a form from a page of the server itself and waits for the page it leads to.
async function postHere(path, fields) {
  await page.goto(`${APP_URL}/`);
  const [answer] = await Promise.all([
    page.waitForNavigation(),
    page.evaluate(([action, values]) => {
      const form = document.createElement('form');
      form.method = 'post';
      form.action = action;
      for (const [name, value] of Object.entries(values)) {
        const input = document.createElement('input');
        input.name = name;
        input.value = value;
        form.append(input);
      }
      document.body.append(form);
      form.submit();
    }, [path, fields]),
  ]);
  return answer;
}

before(async () => {
  world = await startWorld(catalogue());
  otherSite = await startOtherSite();
  page = await newPage(world.browser);
  const fields = { username: 'greta', email: 'greta@example.org', password: 'geheim-123' };
  assert.equal((await postHere('/user/register', fields)).status(), 200);
  assert.equal((await postHere('/user/login', fields)).status(), 200);
  assert.ok(await page.locator('form[action="/user/logout"]').count(), 'signed in');
});
after(async () => {
  await otherSite?.close();
  await world?.stop();
});

test('a form on another site posting here is refused', async () => {
  const [answer] = await Promise.all([
    page.waitForNavigation({ url: `${APP_URL}/portfolio/create` }),
    page.goto(`${otherSite.url}/post`),
  ]);
  assert.equal(answer.status(), 403);
  assert.equal((await answer.text()).trim(),
    'Diese Anfrage kam von einer anderen Website und wurde abgelehnt');
  // The visitor's own pages list no portfolio "Fremd".
  await page.goto(`${APP_URL}/`);
  assert.ok(await page.locator('form[action="/user/logout"]').count(), 'still signed in');
  assert.equal(await page.getByText('Fremd').count(), 0);
});

test('a link from another site arrives signed in', async () => {
  await page.goto(`${otherSite.url}/`);
  await Promise.all([page.waitForNavigation({ url: `${APP_URL}/` }), page.click('#back')]);
  assert.ok(await page.locator('form[action="/user/logout"]').count(), 'signed in');
});
