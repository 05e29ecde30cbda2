// A stand-in for the npm CDN: serves the installed npm packages under the CDN's paths, so the
// pages load the real UI kit and the real chart library from loopback.
//   /npm/<name>@<version>/<file>  -> node_modules/<name>/<file> (the installed version must match)
//   /npm/<name>                   -> the package's browser file, as the CDN picks it
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const modules = path.resolve(here, '..', 'node_modules');

const types = {
  '.js': 'application/javascript; charset=utf-8',
  '.mjs': 'application/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.map': 'application/json',
  '.svg': 'image/svg+xml',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.png': 'image/png',
};

function packageJson(name) {
  return JSON.parse(fs.readFileSync(path.join(modules, name, 'package.json'), 'utf8'));
}

// "@tabler/core@1.3.2/dist/x" -> { name: "@tabler/core", version: "1.3.2", file: "dist/x" }
function parsePackageRef(ref) {
  const parts = ref.split('/');
  const scoped = parts[0].startsWith('@');
  const head = scoped ? parts.slice(0, 2).join('/') : parts[0];
  const rest = parts.slice(scoped ? 2 : 1).join('/');
  const at = head.lastIndexOf('@');
  if (at > 0) return { name: head.slice(0, at), version: head.slice(at + 1), file: rest };
  return { name: head, version: null, file: rest };
}

function resolve(urlPath) {
  if (!urlPath.startsWith('/npm/')) return null;
  const { name, version, file } = parsePackageRef(decodeURIComponent(urlPath.slice(5)));
  let pkg;
  try {
    pkg = packageJson(name);
  } catch {
    return null;
  }
  if (version !== null && version !== pkg.version) return null;
  // Without a file the CDN serves the package's browser build ("jsdelivr", then "browser",
  // then "main"); the chart library's "main" is a CommonJS build that a page cannot load.
  const chosen = file || pkg.jsdelivr || pkg.unpkg || (typeof pkg.browser === 'string' && pkg.browser) || pkg.main;
  const root = path.join(modules, name);
  const full = path.resolve(root, chosen);
  if (!full.startsWith(root + path.sep)) return null;
  return full;
}

// `tampered`: package names whose files are served with one byte appended, as a CDN serving a
// changed file would.
export async function startAssetServer({ tampered = [] } = {}) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const urlPath = new URL(req.url, 'http://x').pathname;
    requests.push(urlPath);
    const file = resolve(urlPath);
    if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    res.writeHead(200, {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Access-Control-Allow-Origin': '*',
    });
    if (tampered.some((name) => file.startsWith(path.join(modules, name) + path.sep))) {
      res.end(Buffer.concat([fs.readFileSync(file), Buffer.from('\n')]));
      return;
    }
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return {
    baseUrl: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((ok) => server.close(ok)),
  };
}
