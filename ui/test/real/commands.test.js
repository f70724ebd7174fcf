// The built page driving the real commands through page_server: add a folder
// through the scripted dialog, scan, verify the chain, toggle a setting, export
// a report, remove the folder, and the framework's refusals.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, recordConsole } from '../support/browser.js';
import { startCommandServer, installBridge } from '../support/page-server.js';
import { DIST_DIR } from '../support/paths.js';
import { scriptDigest, loadAssets } from '../support/static-server.js';

const BINARY = process.env.OH_PAGE_SERVER;
const CONFIG = process.env.OH_APP_CONFIG;
const skip = !BINARY || !CONFIG ? 'OH_PAGE_SERVER and OH_APP_CONFIG name the server and the configuration' : false;

let server;
let browser;
let page;
let lines;
let watched;

before(async () => {
  if (skip) return;
  server = await startCommandServer({ binary: BINARY, dist: DIST_DIR, config: CONFIG });
  watched = path.join(server.root, 'watched');
  fs.mkdirSync(path.join(watched, 'sub'), { recursive: true });
  fs.writeFileSync(path.join(watched, 'a.txt'), 'first');
  fs.writeFileSync(path.join(watched, 'sub', 'b.txt'), 'second');
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await installBridge(page);
  lines = recordConsole(page);
  await page.goto(server.url);
  await page.waitForSelector('.sidebar');
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const calls = () => page.evaluate(() => window.__calls.map((c) => c.cmd));
const mainText = () => page.locator('main').innerText();
const sidebarText = () => page.locator('.sidebar').innerText();
const go = async (entry) => {
  await page.locator('.sidebar-item', { hasText: entry }).click();
  await page.waitForFunction((e) => document.querySelector('.sidebar-item.active')?.textContent.includes(e), entry);
};
const ownErrors = () => lines.filter((l) => (l.type === 'error' && !l.text.startsWith('Failed to load resource')) || l.type === 'pageerror');
const readData = (name) => JSON.parse(fs.readFileSync(path.join(server.dataDir, name), 'utf8'));

// Polls a condition on disk; bounded so a missing write fails instead of hanging.
async function eventually(check, what) {
  for (let i = 0; i < 100; i++) {
    const value = await check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`timed out waiting for ${what}`);
}

test('a fresh data directory: nothing protected, never scanned', { skip }, async () => {
  assert.deepEqual(await calls(), ['initialize']);
  assert.equal(await page.evaluate(() => location.hash), '#/');
  assert.deepEqual(await page.locator('.stat-value').allTextContents(), ['0', '0', 'Never', 'Unknown']);
  assert.ok((await mainText()).includes('No protected paths configured'));
  const side = await sidebarText();
  assert.ok(side.includes('Status Unknown') && !side.includes('Last scan: '));
  assert.deepEqual(ownErrors(), []);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
});

test('a cancelled folder dialog adds nothing', { skip }, async () => {
  await server.setDialogs({ folder: null });
  await page.locator('button', { hasText: 'Add Protected Path' }).last().click();
  await page.waitForFunction(() => window.__calls.at(-1).cmd === 'select_directory');
  await page.waitForTimeout(200);
  assert.deepEqual(await calls(), ['initialize', 'select_directory']);
});

test('a folder added through the dialog shows its card', { skip }, async () => {
  await server.setDialogs({ folder: watched });
  await page.locator('button[title="Add Path"]').click();
  await page.waitForSelector(`main p[title]`);
  assert.deepEqual((await calls()).slice(-3), ['select_directory', 'add_protected_path', 'get_protected_paths']);
  assert.deepEqual(await page.evaluate(() => window.__calls.find((c) => c.cmd === 'add_protected_path').args), { path: watched });
  const row = await page.locator('main p[title]').evaluate((el) => [el.title, el.closest('.px-6').innerText]);
  assert.equal(row[0], watched);
  assert.ok(row[1].includes('0 files'));
  assert.equal(await page.locator('main .badge').getAttribute('class'), 'badge badge-info');
  assert.equal((await page.locator('main .badge').textContent()).trim(), 'unknown');
  assert.deepEqual(readData('protected_paths.json').map((p) => p.path), [watched]);

  await go('Protected Files');
  const card = await mainText();
  assert.ok(card.includes('0 files monitored') && card.includes('Verified') && !card.includes('Last scanned: '));
  assert.match(await page.locator('main .badge').getAttribute('class'), /badge-success/);
});

test('a full scan shows the status the results give', { skip }, async () => {
  await go('Dashboard');
  await page.locator('button', { hasText: 'Run Scan' }).click();
  await page.waitForFunction(() => document.querySelector('.sidebar').innerText.includes('All Systems Secure'));
  assert.equal(await page.locator('.stat-value').nth(2).textContent(), 'just now');
  assert.deepEqual((await calls()).slice(-1), ['scan_integrity'], 'the list is not fetched again');

  fs.writeFileSync(path.join(watched, 'a.txt'), 'changed behind our back');
  await go('Integrity Check');
  await page.locator('button', { hasText: 'Start Full Scan' }).click();
  await page.waitForFunction(() => document.querySelector('main').innerText.includes('Integrity Violations Detected'));
  assert.ok((await sidebarText()).includes('Integrity Alert'));

  // After a reload the native side's own overall status agrees with the page's.
  await page.reload();
  await page.waitForSelector('.sidebar');
  await page.waitForFunction(() => location.hash === '#/integrity');
  assert.ok((await sidebarText()).includes('Integrity Alert'));
  assert.ok((await mainText()).includes('Integrity Violations Detected'));
  await go('Protected Files');
  const card = await mainText();
  assert.ok(card.includes('Compromised') && card.includes('2 files monitored') && card.includes('Last scanned: '), card);
});

test('a folder with markup in its name is shown as text', { skip }, async () => {
  const hostile = path.join(server.root, `a&b<img src=x onerror="window.__pwned=1">'q`);
  fs.mkdirSync(hostile);
  await server.setDialogs({ folder: hostile });
  await page.locator('main button', { hasText: 'Add Path' }).click();
  await page.waitForFunction(() => document.querySelectorAll('main .card').length === 2);
  const titles = await page.locator('main h3[title]').evaluateAll((els) => els.map((e) => [e.title, e.textContent]));
  assert.ok(titles.some(([title]) => title === hostile), JSON.stringify(titles));
  assert.equal(await page.locator('main img').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);

  const id = readData('protected_paths.json').find((p) => p.path === hostile).id;
  await page.locator(`main .btn-danger[data-path-id="${id}"]`).click();
  await page.waitForFunction(() => document.querySelectorAll('main .card').length === 1);
  assert.deepEqual(await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'remove_protected_path').map((c) => c.args)), [{ pathId: id }]);
});

test('verifying the chain', { skip }, async () => {
  await go('Integrity Check');
  await page.locator('button', { hasText: 'Verify Event Chain' }).click();
  await page.waitForFunction(() => window.__calls.at(-1).cmd === 'verify_event_chain');
  await page.waitForTimeout(200);
  assert.ok((await mainText()).includes('Chain intact - no tampering detected'));
});

test('a toggle is stored in settings.json with the other keys unchanged', { skip }, async () => {
  await go('Settings');
  const before = readData('settings.json');
  const autoScan = page.locator('[data-toggle="autoScan"]');
  const wasOn = (await autoScan.getAttribute('class')).includes('active');
  assert.equal(wasOn, before.auto_scan, 'the switch shows the native value');
  await autoScan.click();
  const after = await eventually(() => {
    const now = readData('settings.json');
    return now.auto_scan !== before.auto_scan && now;
  }, 'auto_scan in settings.json');
  assert.deepEqual(after, { ...before, auto_scan: !before.auto_scan });

  await page.locator('[data-toggle="notificationsEnabled"]').click();
  const notified = await eventually(() => {
    const now = readData('settings.json');
    return now.notify_on_scan_complete !== before.notify_on_scan_complete && now;
  }, 'notify_on_scan_complete in settings.json');
  assert.deepEqual(notified, { ...after, notify_on_scan_complete: !before.notify_on_scan_complete });

  await page.locator('[data-toggle="strictMode"]').click();
  await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'update_settings').length === 3);
  await page.waitForTimeout(200);
  assert.deepEqual(readData('settings.json'), notified, 'a page-only switch changes no native key');
  assert.deepEqual(ownErrors(), []);
});

test('exporting a JSON report, and cancelling the save dialog', { skip }, async () => {
  await go('Dashboard');
  const target = path.join(server.root, 'report.json');
  await server.setDialogs({ save: target });
  await page.locator('button', { hasText: 'Export Report' }).click();
  const report = await eventually(() => fs.existsSync(target) && JSON.parse(fs.readFileSync(target, 'utf8')), 'the report');
  assert.equal(report.integrity_status, 'compromised');
  assert.deepEqual(report.protected_paths.map((p) => p.path), [watched]);
  assert.equal(report.event_chain_valid, true);

  await server.setDialogs({ save: null });
  const asked = (await server.setDialogs({})).asked.length;
  await page.locator('button', { hasText: 'Export Report' }).click();
  await eventually(async () => (await server.setDialogs({})).asked.length > asked, 'the second save dialog');
  await page.waitForTimeout(200);
  assert.deepEqual(fs.readdirSync(server.root).filter((f) => f.startsWith('report') || f.startsWith('ostrivan_report')), ['report.json']);
  assert.deepEqual(ownErrors(), []);
});

test('removing the folder goes back to the empty state', { skip }, async () => {
  const id = readData('protected_paths.json')[0].id;
  await page.locator(`main button[title="Remove"][data-path-id="${id}"]`).click();
  await page.waitForFunction(() => document.querySelector('main').innerText.includes('No protected paths configured'));
  assert.deepEqual(readData('protected_paths.json'), []);
});

test('a tampered chain shows as compromised', { skip }, async () => {
  const chain = readData('event_chain.json');
  const events = Array.isArray(chain) ? chain : chain.events;
  events[0].message = 'rewritten';
  fs.writeFileSync(path.join(server.dataDir, 'event_chain.json'), JSON.stringify(chain, null, 2));
  await go('Event Log');
  await page.locator('button', { hasText: 'Verify Chain' }).click();
  await page.waitForFunction(() => document.querySelector('main').innerText.includes('Chain Integrity Alert'));
  assert.ok((await mainText()).includes('247'));
  await go('Integrity Check');
  assert.ok((await mainText()).includes('Chain integrity compromised'));
});

test('the framework contract: policy header, refused and unknown commands', { skip }, async () => {
  const res = await fetch(server.url);
  const policy = res.headers.get('content-security-policy');
  const directives = Object.fromEntries(policy.split('; ').map((d) => [d.split(' ')[0], d.slice(d.indexOf(' ') + 1)]));
  assert.deepEqual(Object.keys(directives).sort(), ['connect-src', 'default-src', 'font-src', 'img-src', 'script-src', 'style-src']);
  assert.equal(directives['script-src'], `'self' ${scriptDigest(loadAssets(DIST_DIR))}`);
  const refusals = await page.evaluate(async () => {
    const out = [];
    for (const name of ['plugin:dialog|message', 'Initialize']) {
      try {
        await window.nativeBridge.core.invoke(name, {});
        out.push('answered');
      } catch (error) {
        out.push(error);
      }
    }
    return out;
  });
  assert.deepEqual(refusals, ['Command plugin:dialog|message not allowed by ACL', 'Command Initialize not found']);
});
