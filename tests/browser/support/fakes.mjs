// Fake outside services as real local HTTP servers: the quote service (search, one-year chart,
// full-history dividends) answering from a catalogue of securities, and the rate services. Each
// records what it was asked.
import http from 'node:http';

const DAY = 86400;

// A catalogue entry:
//   meta       the chart's meta record (symbol, longName, currency, ...)
//   closes     close prices of the one-year chart (null allowed); omitted: no price lists at all
//   dividends  [[seconds, amount], ...] for the full-history chart; omitted: no events
//   maxStatus  status of the full-history answer (default 200)
//   emptyAfterFirst  only the first one-year answer has a result; later ones have none
//   endsToday  the closes are those of the days up to today (else from 2 January 2025 on)
//   yearDividends  [[daysAgo, amount], ...]: dividends the one-year chart carries in its events
//   status     every chart request of the symbol answers this status (a service that cannot
//              answer); a symbol not in the catalogue answers 404, as an unknown one does
function chartAnswer(entry) {
  const result = { meta: entry.meta };
  if (entry.closes) {
    const today = Math.floor(Date.now() / 1000 / DAY) * DAY;
    const start = entry.endsToday ? today - (entry.closes.length - 1) * DAY : Date.UTC(2025, 0, 2) / 1000;
    result.timestamp = entry.closes.map((_, i) => start + i * DAY);
    result.indicators = { quote: [{ close: entry.closes }] };
  }
  if (entry.yearDividends) {
    const today = Math.floor(Date.now() / 1000 / DAY) * DAY;
    result.events = { dividends: {} };
    for (const [daysAgo, amount] of entry.yearDividends) {
      const date = today - daysAgo * DAY + 14 * 3600;
      result.events.dividends[String(date)] = { amount, date };
    }
  }
  return { chart: { result: [result], error: null } };
}

function dividendAnswer(entry) {
  const result = { meta: entry.meta };
  if (entry.dividends) {
    result.events = { dividends: {} };
    for (const [date, amount] of entry.dividends) result.events.dividends[String(date)] = { amount, date };
  }
  return { chart: { result: [result], error: null } };
}

function listen(handler) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const rawPath = req.url.split('?')[0];
    const record = { method: req.method, rawPath, path: decodeURIComponent(url.pathname), query: url.searchParams, at: Date.now() };
    requests.push(record);
    const { status = 200, body, type = 'application/json' } = handler(record);
    res.writeHead(status, { 'Content-Type': type });
    res.end(typeof body === 'string' ? body : JSON.stringify(body));
  });
  return new Promise((ok) =>
    server.listen(0, '127.0.0.1', () =>
      ok({
        baseUrl: `http://127.0.0.1:${server.address().port}`,
        requests,
        close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
      })));
}

// `search(q)` returns the search answer for a text; `securities` maps symbols to entries.
export function startQuoteService({ search, securities }) {
  return listen((r) => {
    if (r.path === '/v1/finance/search') return { body: search(r.query.get('q')) };
    const prefix = '/v8/finance/chart/';
    if (r.path.startsWith(prefix)) {
      const entry = securities[r.path.slice(prefix.length)];
      if (!entry) return { status: 404, body: { chart: { result: null, error: { code: 'Not Found' } } } };
      if (entry.status) return { status: entry.status, body: 'unavailable', type: 'text/plain' };
      if (r.query.get('range') === 'max') {
        if (entry.maxStatus && entry.maxStatus !== 200) return { status: entry.maxStatus, body: 'unavailable', type: 'text/plain' };
        return { body: dividendAnswer(entry) };
      }
      if (entry.emptyAfterFirst && entry.served) return { body: { chart: { result: [], error: null } } };
      entry.served = true;
      return { body: chartAnswer(entry) };
    }
    return { status: 404, body: 'not scripted', type: 'text/plain' };
  });
}

// Both rate services: every currency is worth one US dollar, which keeps page figures simple.
export function startRateService() {
  const rates = { USD: 1, EUR: 1, GBP: 1, CHF: 1, JPY: 1 };
  return listen(() => ({ body: { base: 'USD', rates } }));
}
