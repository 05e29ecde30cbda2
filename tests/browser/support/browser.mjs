// Debian's Chromium driven by playwright-core (never a browser download), and the artefact
// folder for screenshots.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const ARTIFACTS = process.env.QUILLMERE_BROWSER_ARTIFACTS || path.resolve(here, '..', 'artifacts');

function chromiumPath() {
  if (process.env.QUILLMERE_CHROMIUM) return process.env.QUILLMERE_CHROMIUM;
  if (fs.existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  try {
    return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('Chromium not found: install Debian\'s chromium or set QUILLMERE_CHROMIUM');
  }
}

export async function launchBrowser() {
  // The sandbox needs user namespaces that containers and root sessions often lack.
  return chromium.launch({ executablePath: chromiumPath(), args: ['--no-sandbox'] });
}

// A page that collects its console lines and uncaught errors.
export async function newPage(browser, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 1000 }, ...options });
  const page = await context.newPage();
  page.consoleLines = [];
  page.pageErrors = [];
  page.on('console', (m) => page.consoleLines.push(m.text()));
  page.on('pageerror', (e) => page.pageErrors.push(String(e)));
  return page;
}

export async function screenshot(page, name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, `${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

// Clicks the trigger and waits until the dialog with that id is shown and its fade has ended, so
// that what a test reads or clicks in it is where a user sees it.
export async function openDialog(page, trigger, id) {
  await trigger.click();
  await page.waitForFunction((i) => document.getElementById(i).classList.contains('show'), id);
  await page.waitForTimeout(300);  // the kit's fade
  return page.locator(`#${id}`);
}
