// The built page driving the real commands through page_server: add a folder
// through the scripted dialog, scan, change a file and scan again, look at the
// real figures, rows, events and tree, store the interval, export, remove, and
// restart on a tampered chain.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser } from '../support/browser.js';
import {
  SERVER_BINARY, SERVER_CONFIG, SKIP_WITHOUT_SERVER, bridgeSettled, openBridgedPage, startCommandServer,
} from '../support/page-server.js';
import { DIST_DIR } from '../support/paths.js';
import { scriptDigest, loadAssets } from '../support/static-server.js';

const skip = SKIP_WITHOUT_SERVER;

let server;
let browser;
let page;
let lines;
let watched;
let root;

const sha256 = (text) => createHash('sha256').update(text).digest('hex');

// Records, from before the page's own script runs, whether the chain was ever
// shown as verified, so a moment's false claim cannot slip between two checks.
function watchChainClaims(target) {
  return target.addInitScript(() => {
    window.__chainClaims = [];
    new MutationObserver(() => {
      const text = document.body?.innerText ?? '';
      for (const claim of ['Event Chain Verified', 'Chain intact - no tampering detected']) {
        if (text.includes(claim) && !window.__chainClaims.includes(claim)) window.__chainClaims.push(claim);
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
}

async function openPage() {
  ({ page, lines } = await openBridgedPage(browser.context, server.url, watchChainClaims));
}

before(async () => {
  if (skip) return;
  server = await startCommandServer({ binary: SERVER_BINARY, dist: DIST_DIR, config: SERVER_CONFIG });
  root = server.root;
  watched = path.join(server.root, 'watched');
  fs.mkdirSync(path.join(watched, 'sub'), { recursive: true });
  fs.writeFileSync(path.join(watched, 'a.txt'), 'first');
  fs.writeFileSync(path.join(watched, 'sub', 'b.txt'), 'second');
  browser = await launchBrowser();
  await openPage();
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

const calls = () => page.evaluate(() => window.__calls.map((c) => c.cmd));
const mainText = () => page.locator('main').innerText();
const sidebarText = () => page.locator('.sidebar').innerText();
const go = async (entry) => {
  await page.locator('.sidebar-item', { hasText: entry }).click();
  await page.waitForFunction((e) => document.querySelector('.sidebar-item.active')?.textContent.includes(e), entry);
};
const ownErrors = () => lines.filter((l) => l.type === 'error' || l.type === 'pageerror');
const readData = (name) => JSON.parse(fs.readFileSync(path.join(server.dataDir, name), 'utf8'));
const storedEvents = () => {
  const chain = readData('event_chain.json');
  return Array.isArray(chain) ? chain : chain.events;
};
// Waits until the page has no command in flight.
const settled = () => bridgeSettled(page);

// Polls a condition on disk; bounded so a missing write fails instead of hanging.
async function eventually(check, what) {
  for (let i = 0; i < 100; i++) {
    const value = await check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`timed out waiting for ${what}`);
}

// No figure, row or path of the samples may reach a page that has a bridge.
async function assertNoSampleText() {
  const body = await page.locator('body').innerText();
  // A figure stands alone: event ids are hyphenated hex groups that may spell one.
  for (const sample of [/(?<![\w-])1247(?![\w-])/, /(?<![\w-])247(?![\w-])/, /C:\\Projects/, /config\.json/, /(?<![\w-])1245(?![\w-])/, /a7f3d8e2c1b4/]) {
    assert.doesNotMatch(body, sample);
  }
}

test('a fresh data directory: nothing protected, never scanned, the chain verified at start', { skip }, async () => {
  await settled();
  // The start-up check is a command like any other: the facts are read again after it.
  assert.deepEqual(await calls(), ['initialize', 'verify_event_chain', 'initialize', 'get_events']);
  assert.equal(await page.evaluate(() => location.hash), '#/');
  assert.deepEqual(await page.locator('.stat-value').allTextContents(), ['0', '0', 'Never', 'No folders']);
  assert.ok((await mainText()).includes('No protected paths configured'));
  const side = await sidebarText();
  assert.ok(side.includes('No protected folders') && !side.includes('Last scan: '));
  await go('Event Log');
  assert.ok((await mainText()).includes('Event Chain Verified'));
  // app_start, then the chain_verified event of the start-up check
  assert.equal(await page.locator('[data-chain-length]').textContent(), String(storedEvents().length));
  assert.equal(storedEvents().length, 2);
  await go('Integrity Check');
  assert.ok((await mainText()).includes('No scan yet'));
  assert.deepEqual(ownErrors(), []);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
});

test('a cancelled folder dialog adds nothing', { skip }, async () => {
  await go('Dashboard');
  await server.setDialogs({ folder: null });
  await page.locator('button', { hasText: 'Add Protected Path' }).last().click();
  await page.waitForFunction(() => window.__calls.at(-1).cmd === 'select_directory');
  await settled();
  assert.equal((await calls()).at(-1), 'select_directory');
});

test('a folder added through the dialog shows its card, not scanned', { skip }, async () => {
  await server.setDialogs({ folder: watched });
  await page.locator('button[title="Add Path"]').click();
  await page.waitForSelector(`main p[title]`);
  await settled();
  assert.deepEqual((await calls()).slice(-4), ['select_directory', 'add_protected_path', 'initialize', 'get_events']);
  assert.deepEqual(await page.evaluate(() => window.__calls.find((c) => c.cmd === 'add_protected_path').args), { path: watched });
  const row = await page.locator('main p[title]').evaluate((el) => [el.title, el.closest('.px-6').innerText]);
  assert.equal(row[0], watched);
  assert.ok(row[1].includes('Not scanned yet'));
  assert.equal((await page.locator('main .badge').textContent()).trim(), 'not scanned');
  assert.deepEqual(readData('protected_paths.json').map((p) => p.path), [watched]);

  await go('Protected Files');
  const card = await mainText();
  assert.ok(card.includes('Not scanned yet') && !card.includes('0 files monitored') && !card.includes('Last scanned: '), card);
  assert.ok(!card.includes('Verified'));
  assert.equal((await page.locator('main .badge').textContent()).trim(), 'Not scanned');
});

test('after a change and a rescan the Integrity Check lists exactly the changed file with both hashes', { skip }, async () => {
  await go('Dashboard');
  await page.locator('button', { hasText: 'Run Scan' }).click();
  // A first scan compared nothing: it recorded a baseline.
  await page.waitForFunction(() => document.querySelector('.sidebar').innerText.includes('Baseline recorded'));
  await settled();
  assert.equal(await page.locator('.stat-value').nth(2).textContent(), 'just now');
  assert.deepEqual((await calls()).slice(-3), ['scan_integrity', 'initialize', 'get_events']);
  const dashboardRow = await page.locator('main p[title]').evaluate((el) => el.closest('.px-6').innerText);
  // The folder's first scan: a baseline, in the words Integrity Check uses.
  assert.ok(dashboardRow.includes('Baseline recorded, 2 files') && dashboardRow.includes('baseline') && !dashboardRow.includes('verified'), dashboardRow);

  fs.writeFileSync(path.join(watched, 'a.txt'), 'changed behind our back');
  await go('Integrity Check');
  await page.locator('button', { hasText: 'Start Full Scan' }).click();
  await page.waitForFunction(() => document.querySelector('main').innerText.includes('Integrity Violations Detected'));
  await settled();
  assert.ok((await sidebarText()).includes('Integrity Alert'));
  const figures = await page.locator('[data-figure]').evaluateAll((els) => Object.fromEntries(els.map((e) => [e.dataset.figure, e.textContent])));
  assert.deepEqual({ ...figures, duration: undefined }, { total: '2', verified: '1', modified: '1', added: '0', deleted: '0', duration: undefined });
  assert.match(figures.duration, /^\d+ ms$|^\d+\.\ds$/);

  const rows = await page.locator('tr[data-changed-file]').evaluateAll((els) => els.map((tr) => ({
    file: tr.dataset.changedFile,
    text: tr.innerText,
    hashes: [...tr.querySelectorAll('[title]')].map((e) => e.title).filter((t) => /^[0-9a-f]{64}$/.test(t)),
  })));
  assert.equal(rows.length, 1);
  assert.equal(rows[0].file, path.join(watched, 'a.txt'));
  assert.match(rows[0].text, /modified/);
  assert.deepEqual(rows[0].hashes, [sha256('first'), sha256('changed behind our back')]);
  const record = readData('protected_paths.json')[0];
  assert.ok((await mainText()).includes(record.merkle_root), 'the root is the directory record\'s');

  // View Details asks verify_file about the file and shows both hashes.
  await page.locator('tr[data-changed-file] [data-action="view-details"]').click();
  await page.waitForSelector('[data-detail="actual"]');
  assert.deepEqual(await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'verify_file').map((c) => c.args)), [{ filePath: path.join(watched, 'a.txt') }]);
  assert.equal(await page.locator('[data-detail="actual"]').textContent(), sha256('changed behind our back'));
  assert.ok((await mainText()).includes('Matches the changed content'), 'the rescan recorded the new content');

  await go('Dashboard');
  const row = await page.locator('main p[title]').evaluate((el) => el.closest('.px-6').innerText);
  // The change the scan found, not the folder's whole file count.
  assert.ok(row.includes('1 file changed') && row.includes('compromised') && !row.includes('2 files'), row);
  await go('Protected Files');
  const card = await mainText();
  assert.ok(card.includes('Compromised') && card.includes('2 files monitored') && card.includes('Last scanned: '), card);
  const boxes = await page.locator('main .grid-cols-3 .text-lg').allTextContents();
  // files, directories holding files below the root (sub), bytes of both files
  assert.deepEqual(boxes, ['2', '1', `${'changed behind our back'.length + 'second'.length} Bytes`]);
  await assertNoSampleText();
});

test('Scan Now scans the one folder; View Files opens its tree', { skip }, async () => {
  await go('Protected Files');
  await page.locator('button', { hasText: 'Scan Now' }).click();
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'scan_path'));
  await settled();
  assert.deepEqual((await calls()).slice(-3), ['scan_path', 'initialize', 'get_events']);
  assert.deepEqual(await page.evaluate(() => window.__calls.find((c) => c.cmd === 'scan_path').args), { pathId: readData('protected_paths.json')[0].id });
  assert.ok((await mainText()).includes('Verified'), 'nothing changed since the last scan');

  await page.locator('button', { hasText: 'View Files' }).click();
  await page.waitForSelector('[data-file-tree] [data-action="toggle-node"]');
  assert.equal(await page.locator('[data-file-tree] [data-file-path]').count(), 1, 'the folder sub stays closed');
  await page.locator('[data-file-tree] button', { hasText: 'sub' }).click();
  const file = page.locator(`[data-file-path="${path.join(watched, 'sub', 'b.txt')}"]`);
  await file.waitFor();
  assert.ok((await file.innerText()).includes('verified'));
  assert.equal(await file.locator('[title]').nth(1).getAttribute('title'), sha256('second'));
});

test('the Event Log lists the real events and the real chain length; filters, search and Load More act', { skip }, async () => {
  // More events than one page: each verification adds one.
  for (let i = 0; i < 50; i++) assert.equal((await server.invoke('verify_event_chain')).ok, true);
  await page.reload();
  await page.waitForSelector('.sidebar');
  await settled();
  await go('Event Log');
  const stored = storedEvents();
  assert.equal(await page.locator('[data-chain-length]').textContent(), String(stored.length));
  assert.equal(await page.locator('[data-event-id]').count(), 50);
  const newest = stored.at(-1);
  assert.equal(await page.locator('[data-event-id]').first().getAttribute('data-event-id'), newest.id);
  await page.locator('button', { hasText: 'Load More Events' }).click();
  await page.waitForFunction((n) => document.querySelectorAll('[data-event-id]').length === n, stored.length);
  assert.deepEqual(await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'get_events').at(-1).args), { offset: 50, limit: 50 });
  assert.equal(await page.locator('button', { hasText: 'Load More Events' }).count(), 0);

  const shown = async () => page.locator('[data-event-id]').evaluateAll((els) => els.map((e) => e.dataset.eventId));
  const idsOf = (pred) => [...stored].reverse().filter(pred).map((e) => e.id);
  await page.locator('button', { hasText: 'Scans' }).click();
  assert.deepEqual(await shown(), idsOf((e) => e.event_type === 'scan_started' || e.event_type === 'scan_completed'));
  await page.locator('button', { hasText: 'Alerts' }).click();
  assert.deepEqual(await shown(), idsOf((e) => e.event_type === 'security_alert' || e.severity !== 'info'));
  assert.ok((await shown()).length >= 2, 'the alert and the warning scan');
  await page.locator('button', { hasText: 'Modifications' }).click();
  assert.deepEqual(await shown(), idsOf((e) => e.event_type === 'path_added'));
  await page.locator('button', { hasText: 'All Events' }).click();
  await page.locator('input[placeholder="Search events..."]').pressSequentially('violation');
  assert.deepEqual(await shown(), idsOf((e) => e.message.toLowerCase().includes('violation')));
  assert.ok((await mainText()).includes('Integrity Alert'));
  await page.locator('input[placeholder="Search events..."]').fill('');
  await assertNoSampleText();
  assert.deepEqual(ownErrors(), []);
});

test('the interval and the switches with no effect are disabled; no setting is sent', { skip }, async () => {
  await go('Settings');
  await settled();
  const before = readData('settings.json');
  const select = page.locator('#scan-interval');
  assert.equal(await select.inputValue(), String(before.scan_interval_minutes * 60), 'shown from the native value');
  assert.equal(await select.isDisabled(), true);
  const autoScan = page.locator('[data-toggle="autoScan"]');
  assert.equal((await autoScan.getAttribute('class')).includes('active'), before.auto_scan, 'the switch shows the native value');
  assert.equal(await autoScan.isDisabled(), true);
  const sent = () => page.evaluate(() => window.__calls.filter((c) => c.cmd === 'update_settings').length);
  const updates = await sent();
  await page.locator('[data-toggle="verifyChainOnStartup"]').click();
  await page.waitForSelector('[data-feedback="settings:toggle:verifyChainOnStartup"]');
  assert.equal(await sent(), updates, 'a page-only switch sends nothing');
  assert.deepEqual(readData('settings.json'), before);
  assert.deepEqual(ownErrors(), []);
});

test('a folder with markup in its name is shown as text', { skip }, async () => {
  await go('Protected Files');
  const hostile = path.join(server.root, `a&b<img src=x onerror="window.__pwned=1">'q`);
  fs.mkdirSync(hostile);
  await server.setDialogs({ folder: hostile });
  await page.locator('main button', { hasText: 'Add Path' }).click();
  await page.waitForFunction(() => document.querySelectorAll('main h3[title]').length === 2);
  const titles = await page.locator('main h3[title]').evaluateAll((els) => els.map((e) => [e.title, e.textContent]));
  assert.ok(titles.some(([title]) => title === hostile), JSON.stringify(titles));
  assert.equal(await page.locator('main img').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);

  const id = readData('protected_paths.json').find((p) => p.path === hostile).id;
  await page.locator(`main .btn-danger[data-path-id="${id}"]`).click();
  await page.waitForFunction(() => document.querySelectorAll('main h3[title]').length === 1);
  assert.deepEqual(await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'remove_protected_path').map((c) => c.args)), [{ pathId: id }]);
});

test('both export buttons write the report; a refused add is shown to the user', { skip }, async () => {
  for (const [view, label, name] of [['Dashboard', 'Export Report', 'report.json'], ['Event Log', 'Export', 'events.json']]) {
    await go(view);
    const target = path.join(server.root, name);
    await server.setDialogs({ save: target });
    await page.locator('main button', { hasText: label }).first().click();
    const report = await eventually(() => fs.existsSync(target) && JSON.parse(fs.readFileSync(target, 'utf8')), name);
    assert.equal(report.integrity_status, 'compromised');
    assert.deepEqual(report.protected_paths.map((p) => p.path), [watched]);
  }

  await server.setDialogs({ folder: watched });
  await go('Protected Files');
  const errorsBefore = ownErrors().length;
  await page.locator('main button', { hasText: 'Add Path' }).click();
  const line = page.locator('[data-feedback="files:add-path"][data-feedback-state="failed"]');
  await line.waitFor();
  assert.ok((await line.innerText()).includes('Path already protected'));
  // Said once, beside the button: no notice repeats it, and the console has
  // no error for an ordinary refusal.
  assert.equal(await page.locator('[role="alert"]').count(), 0);
  assert.equal((await mainText()).split('Path already protected').length - 1, 1);
  assert.equal(ownErrors().length, errorsBefore);
});

test('removing the folder goes back to the empty state', { skip }, async () => {
  await go('Dashboard');
  const id = readData('protected_paths.json')[0].id;
  await page.locator(`main button[title="Remove"][data-path-id="${id}"]`).click();
  await page.waitForFunction(() => document.querySelector('main').innerText.includes('No protected paths configured'));
  assert.deepEqual(readData('protected_paths.json'), []);
});

test('after one stored event is edited and the program restarts, the chain is never shown verified', { skip }, async () => {
  await page.close();
  await server.close({ keepData: true });
  const chain = readData('event_chain.json');
  const events = Array.isArray(chain) ? chain : chain.events;
  events[1].message = 'rewritten';
  fs.writeFileSync(path.join(server.dataDir, 'event_chain.json'), JSON.stringify(chain, null, 2));
  server = await startCommandServer({ binary: SERVER_BINARY, dist: DIST_DIR, config: SERVER_CONFIG, root });
  await openPage();
  await settled();
  await go('Event Log');
  await page.waitForFunction(() => document.querySelector('main').innerText.includes('Chain Integrity Alert'));
  await go('Integrity Check');
  assert.ok((await mainText()).includes('Chain integrity compromised'));
  assert.deepEqual(await page.evaluate(() => window.__chainClaims), []);
  // The Event Log shows the failed verification itself.
  await go('Event Log');
  assert.ok((await mainText()).includes('Event chain verification: FAILED'));
  assert.equal(await page.locator('[data-chain-length]').textContent(), String(storedEvents().length));
});

test('a chain file that cannot be read: the failure is shown, the folders still listed', { skip }, async () => {
  const kept = path.join(server.root, 'kept');
  fs.mkdirSync(kept);
  assert.equal((await server.invoke('add_protected_path', { path: kept })).ok, true);
  fs.writeFileSync(path.join(server.dataDir, 'event_chain.json'), 'not json');
  await go('Dashboard');
  await page.reload();
  await page.waitForSelector('[role="alert"]');
  await settled();
  const banner = await page.locator('[role="alert"]').innerText();
  assert.match(banner, /Serialization error: /);
  assert.ok((await mainText()).includes(kept), 'the folder is listed');
  assert.deepEqual(await page.evaluate(() => window.__chainClaims), []);
  fs.writeFileSync(path.join(server.dataDir, 'event_chain.json'), '[]');
  await page.locator('button', { hasText: 'Retry' }).click();
  await page.waitForFunction(() => !document.querySelector('[role="alert"]'));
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
