// Runs the real server program in a fresh working directory with its outside services pointed
// at the fakes. The program listens on the fixed port 8080.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export const APP_URL = 'http://127.0.0.1:8080';

function portTaken(port) {
  return new Promise((ok) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => { socket.destroy(); ok(true); });
    socket.once('error', () => ok(false));
  });
}

function sleep(ms) {
  return new Promise((ok) => setTimeout(ok, ms));
}

export async function startApp({ quoteBaseUrl, rateBaseUrl, assetBaseUrl }) {
  const program = process.env.QUILLMERE_APP;
  if (!program || !fs.existsSync(program)) throw new Error(`QUILLMERE_APP does not name the built server (${program})`);
  // Another server on the port would answer in our place. Within one test run a resource lock
  // keeps the users of the port apart; a run from another build tree may still hold it a while.
  for (let i = 0; i < 300 && (await portTaken(8080)); i++) await sleep(100);
  if (await portTaken(8080)) throw new Error('port 8080 is already in use');

  const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmere-browser-'));
  let output = '';
  const child = spawn(program, [], {
    cwd: workDir,
    env: {
      ...process.env,
      QUILLMERE_QUOTE_BASE_URL: quoteBaseUrl,
      QUILLMERE_RATE_BASE_URL: rateBaseUrl,
      QUILLMERE_FALLBACK_RATE_BASE_URL: rateBaseUrl,
      QUILLMERE_ASSET_BASE_URL: assetBaseUrl,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  let exited = null;
  child.once('exit', (code, signal) => { exited = { code, signal }; });

  for (let i = 0; i < 200; i++) {
    if (exited) throw new Error(`server exited (${JSON.stringify(exited)}):\n${output}`);
    if (await portTaken(8080)) break;
    await sleep(50);
  }
  if (!(await portTaken(8080))) throw new Error(`server did not listen:\n${output}`);

  return {
    workDir,
    output: () => output,
    async stop() {
      if (!exited) {
        child.kill('SIGTERM');
        for (let i = 0; i < 100 && !exited; i++) await sleep(50);
        if (!exited) child.kill('SIGKILL');
      }
      fs.rmSync(workDir, { recursive: true, force: true });
    },
  };
}
