// The securities the fake quote service knows, and its search answers.

function meta(symbol, longName, extra = {}) {
  return {
    symbol, longName, shortName: longName, currency: 'USD', exchangeName: 'NMS',
    exchangeTimezoneName: 'America/New_York', instrumentType: 'EQUITY', regularMarketPrice: 189.84,
    ...extra,
  };
}

const closes = [185.123456, 186.5, null, 187.25, 188.0, 189.84];

export const securities = {
  AAPL: {
    meta: meta('AAPL', 'Apple Inc.'),
    closes,
    // 0.24 on 2024-02-09, 0.24 on 2024-05-10, 0.25 on 2024-08-12 (deliberately not in date order)
    dividends: [[1723469400, 0.25], [1707489000, 0.24], [1715347800, 0.24]],
  },
  NODIV: { meta: meta('NODIV', 'No Dividend Corp.'), closes },
  // The page renders (its meta is there) but the chart has no price lists and the dividend
  // history cannot be fetched.
  BROKEN: { meta: meta('BROKEN', 'Broken Data plc'), maxStatus: 503 },
  // The page's own fetch finds the security; the script's chart request a moment later does not.
  VANISH: { meta: meta('VANISH', 'Vanishing AG'), closes, emptyAfterFirst: true },
  '^GSPC': { meta: meta('^GSPC', 'S&P 500', { instrumentType: 'INDEX', regularMarketPrice: 5123.41 }), closes, dividends: [] },
  // Ninety days up to today, rising by one a day with a dip in the middle: the performance page's
  // value line.
  PERF: {
    meta: meta('PERF', 'Performance Holding'),
    closes: Array.from({ length: 90 }, (_, i) => 100 + i - (i >= 40 && i < 50 ? 15 : 0)),
    endsToday: true,
  },
  // Pays 0.50 a quarter; the one-year chart carries the last four payments.
  DIVQ: {
    meta: meta('DIVQ', 'Quarterly Dividends Inc.'),
    closes: Array.from({ length: 30 }, () => 50),
    endsToday: true,
    yearDividends: [[25, 0.5], [116, 0.5], [207, 0.5], [298, 0.5]],
  },
  // A benchmark of ninety days up to today, rising by two a day.
  '^GDAXI': {
    meta: meta('^GDAXI', 'DAX', { currency: 'EUR', exchangeName: 'GER', instrumentType: 'INDEX' }),
    closes: Array.from({ length: 90 }, (_, i) => 15000 + 2 * i),
    endsToday: true,
  },
  // A symbol with markup, which pages show as text.
  '<B>X</B>': { meta: meta('<B>X</B>', '<b>X</b> Holding'), closes },
  'VOD.L': { meta: meta('VOD.L', 'Vodafone Group', { currency: 'GBp', exchangeName: 'LSE', regularMarketPrice: 1234567.5 }), closes },
};

const quotes = {
  appl: [
    { symbol: 'AAPL', longname: 'Apple Inc.', shortname: 'Apple' },
    { symbol: 'APLD', longname: '<img src=x onerror="window.__xss=1">Applied & <b>Co</b>', shortname: 'Applied' },
    { symbol: 'APPX', longname: '', shortname: 'AppX Short' },
  ],
  symbol: [{ symbol: 'SYMONLY' }],
  gspc: [{ symbol: '^GSPC', longname: 'S&P 500' }],
};

export function search(q) {
  const key = (q || '').toLowerCase();
  if (key in quotes) return { quotes: quotes[key] };
  if (key === 'nothing') return {};  // no "quotes" at all
  return { quotes: [] };
}

export function catalogue() {
  return { search, securities };
}
