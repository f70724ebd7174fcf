// The page's status against the real commands: nothing protected, a folder
// never scanned, a first scan, Scan Now on a folder changed behind its back, a
// restart with that folder compromised, and a chain edited on disk while the
// program runs. At no moment may the page call the system secure while a
// folder is unscanned or none is protected.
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

const skip = SKIP_WITHOUT_SERVER;

let server;
let browser;
let page;
let lines;
let root;
let first;
let second;

// Every status word the sidebar and the Status tile showed since the page
// loaded, recorded from before the page's own script runs, so that a moment's
// false "secure" cannot slip between two checks.
function watchStatus(target) {
  return target.addInitScript(() => {
    window.__statusSeen = [];
    new MutationObserver(() => {
      const side = document.querySelector('.sidebar [data-overall]')?.textContent;
      const tile = [...document.querySelectorAll('.stat-card')].find((c) => c.querySelector('.stat-label')?.textContent === 'Status')
        ?.querySelector('.stat-value')?.textContent;
      const seen = `${side ?? ''}|${tile ?? ''}`;
      if (side && window.__statusSeen.at(-1) !== seen) window.__statusSeen.push(seen);
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
}

async function openPage() {
  ({ page, lines } = await openBridgedPage(browser.context, server.url, watchStatus));
  await settled();
}

before(async () => {
  if (skip) return;
  server = await startCommandServer({ binary: SERVER_BINARY, dist: DIST_DIR, config: SERVER_CONFIG });
  root = server.root;
  first = path.join(root, 'first');
  second = path.join(root, 'second');
  fs.mkdirSync(path.join(first, 'sub'), { recursive: true });
  fs.writeFileSync(path.join(first, 'a.txt'), 'alpha');
  fs.writeFileSync(path.join(first, 'b.txt'), 'beta');
  fs.writeFileSync(path.join(first, 'sub', 'c.txt'), 'gamma');
  fs.mkdirSync(second);
  fs.writeFileSync(path.join(second, 'only.txt'), 'one file');
  browser = await launchBrowser();
  await openPage();
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

const settled = () => bridgeSettled(page);
const calls = () => page.evaluate(() => window.__calls.map((c) => c.cmd));
const mainText = () => page.locator('main').innerText();
const sidebarStatus = () => page.locator('.sidebar [data-overall]').innerText();
const sidebarText = () => page.locator('.sidebar').innerText();
const statTexts = () => page.locator('.stat-value').allTextContents();
const readData = (name) => JSON.parse(fs.readFileSync(path.join(server.dataDir, name), 'utf8'));
const storedEvents = () => readData('event_chain.json');
const recordOf = (folder) => readData('protected_paths.json').find((p) => p.path === folder);
const statusSeen = () => page.evaluate(() => window.__statusSeen);
const clearStatusSeen = () => page.evaluate(() => { window.__statusSeen = []; });
const ownErrors = () => lines.filter((l) => (l.type === 'error' && !l.text.startsWith('Failed to load resource')) || l.type === 'pageerror');
const go = async (entry) => {
  await page.locator('.sidebar-item', { hasText: entry }).click();
  await page.waitForFunction((e) => document.querySelector('.sidebar-item.active')?.textContent.includes(e), entry);
};
const neverSecure = (seen) => seen.filter((s) => /Secure/.test(s));

// From the Dashboard; `watch` starts the status record anew in the render
// that first lists the folder (the status is derived in that same render).
async function addFolder(folder, { watch = false } = {}) {
  await server.setDialogs({ folder });
  await go('Dashboard');
  if (watch) {
    await page.evaluate((f) => {
      new MutationObserver((_, observer) => {
        if (![...document.querySelectorAll('main p[title]')].some((p) => p.title === f)) return;
        window.__statusSeen = [window.__statusSeen.at(-1)];
        observer.disconnect();
      }).observe(document.getElementById('app'), { subtree: true, childList: true });
    }, folder);
  }
  await page.locator('button[title="Add Path"]').click();
  await page.waitForFunction((f) => [...document.querySelectorAll('main p[title]')].some((p) => p.title === f), folder);
  await settled();
}

test('nothing protected: a neutral state that says so, before and after a scan', { skip }, async () => {
  assert.deepEqual(await calls(), ['initialize', 'verify_event_chain', 'initialize', 'get_events']);
  assert.equal(await sidebarStatus(), 'No protected folders');
  assert.deepEqual(await statTexts(), ['0', '0', 'Never', 'No folders']);
  assert.ok((await mainText()).includes('No Protected Folders'));
  // The chain card tells when the start-up check ran.
  const chain = await page.locator('[data-dashboard-chain]').innerText();
  assert.match(chain, /Event Chain Verified\s+Verified at start, \d\d:\d\d/);

  await page.locator('button', { hasText: 'Run Scan' }).click();
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'scan_integrity'));
  await settled();
  assert.equal(await sidebarStatus(), 'No protected folders');
  assert.equal((await statTexts())[3], 'No folders');
  await go('Integrity Check');
  assert.ok((await mainText()).includes('No Protected Folders'));
  assert.deepEqual(neverSecure(await statusSeen()), []);
});

test('a folder never scanned reads "Not scanned yet" on every view, never secure', { skip }, async () => {
  await addFolder(first);
  assert.equal(await sidebarStatus(), 'Not scanned yet');
  assert.equal((await statTexts())[3], 'Not scanned');
  const row = await page.locator('main p[title]').evaluate((el) => el.closest('.px-6').innerText);
  assert.match(row, /Not scanned yet/);
  assert.match(row, /not scanned/);
  assert.doesNotMatch(row, /\bunknown\b|0 files/);
  await go('Protected Files');
  const card = await mainText();
  assert.ok(card.includes('Not scanned yet'));
  assert.ok(!card.includes('0 files monitored') && !card.includes('0 Bytes'), card);
  await go('Integrity Check');
  assert.ok((await mainText()).includes('Not Scanned Yet'));
  assert.deepEqual(neverSecure(await statusSeen()), []);
});

test('a first scan records a baseline: no verified files, no changes listed', { skip }, async () => {
  await go('Integrity Check');
  await page.locator('button', { hasText: 'Start Full Scan' }).click();
  await page.waitForFunction(() => document.querySelector('main').innerText.includes('Baseline Recorded'));
  await settled();
  const text = await mainText();
  assert.ok(text.includes('Baseline recorded: 3 files.'), text);
  for (const claim of ['All Files Verified', 'Your files are secure']) assert.ok(!text.includes(claim), claim);
  assert.equal(await page.locator('tr[data-changed-file]').count(), 0);
  assert.equal(await page.locator('[data-changes-baseline]').textContent(), 'Baseline recorded: 3 files');
  assert.ok(!text.includes('The last scan found no changed files'));
  assert.equal(await page.locator('[data-figure="baseline"]').textContent(), '3');
  assert.equal(await page.locator('[data-figure="added"]').textContent(), '0');
  await go('Dashboard');
  assert.ok((await mainText()).includes('Baseline Recorded'));
  // The record holds a scan with an outcome, but that scan compared nothing.
  assert.equal(await sidebarStatus(), 'Baseline recorded');
  assert.equal((await statTexts())[2], 'just now');
});

test('a folder added after the scan turns the status back to "Not scanned yet"; its first Scan Now is a baseline', { skip }, async () => {
  await addFolder(second, { watch: true });
  assert.equal(await sidebarStatus(), 'Not scanned yet');
  assert.deepEqual(neverSecure(await statusSeen()), []);
  assert.ok(!(await mainText()).includes('All Files Verified'));

  await go('Protected Files');
  const id = recordOf(second).id;
  await page.locator(`[data-action="scan-path"][data-path-id="${id}"]`).click();
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'scan_path'));
  await settled();
  assert.equal(await sidebarStatus(), 'Baseline recorded');
  await go('Integrity Check');
  // Both results of this session are first scans: the full scan's and this one.
  assert.ok((await mainText()).includes('Baseline recorded: 4 files.'), await mainText());
});

let alertsBefore = 0;

test('Scan Now on a folder changed behind its back: the badge, the Dashboard and the sidebar refreshed, the changes listed', { skip }, async () => {
  fs.writeFileSync(path.join(first, 'a.txt'), 'alpha, edited');
  fs.rmSync(path.join(first, 'b.txt'));
  alertsBefore = storedEvents().filter((e) => e.event_type === 'security_alert').length;
  await go('Protected Files');
  const id = recordOf(first).id;
  await page.locator(`[data-action="scan-path"][data-path-id="${id}"]`).click();
  await page.waitForFunction((i) => window.__calls.filter((c) => c.cmd === 'scan_path').at(-1)?.args.pathId === i, id);
  await settled();
  assert.deepEqual((await calls()).slice(-3), ['scan_path', 'initialize', 'get_events']);

  const card = await page.locator(`.card:has([data-path-id="${id}"])`).first().innerText();
  assert.match(card, /Compromised/);
  assert.equal(await sidebarStatus(), 'Integrity Alert');

  await go('Dashboard');
  assert.equal((await statTexts())[3], 'Alert');
  assert.ok((await mainText()).includes('Integrity Alert'));
  const row = await page.locator(`main p[title="${first}"]`).evaluate((el) => el.closest('.px-6').innerText);
  assert.match(row, /compromised/);

  await go('Integrity Check');
  const rows = await page.locator('tr[data-changed-file]').evaluateAll((els) => els.map((tr) => tr.dataset.changedFile).sort());
  assert.deepEqual(rows, [path.join(first, 'a.txt'), path.join(first, 'b.txt')]);
  assert.deepEqual(ownErrors(), []);
});

test('that Scan Now appended one security alert, shown first in the Event Log', { skip }, async () => {
  const alerts = storedEvents().filter((e) => e.event_type === 'security_alert');
  assert.equal(alerts.length, alertsBefore + 1, 'scan_path records the change it found');
  assert.equal(alerts.at(-1).message, `Integrity violation detected in: ${first}`);
  await go('Event Log');
  const newest = await page.locator('[data-event-id]').first().innerText();
  assert.match(newest, /Integrity Alert/);
  assert.ok(newest.includes(`Integrity violation detected in: ${first}`));
  assert.deepEqual(await alertFiles(), ALERT_FILES);
});

// The files an alert row lists (the newest row unless another is named):
// path, kind and both short hashes.
const alertFiles = (row = '[data-event-id]') => page.locator(row).first().locator('[data-alert-file]').evaluateAll((els) => els.map((li) => [
  li.dataset.alertFile, li.querySelector('.badge').textContent, li.querySelector('.font-mono.flex-shrink-0').textContent.replace(/\s+/g, ' ').trim(),
]).sort());
const short = (text) => `${createHash('sha256').update(text).digest('hex').slice(0, 8)}...`;
const ALERT_FILES = [['a.txt', 'modified', `${short('alpha')} → ${short('alpha, edited')}`], ['b.txt', 'deleted', `${short('beta')} → -`]];

test('after a restart the compromised folder gives the alert state and its last scan time', { skip }, async () => {
  const record = recordOf(first);
  await page.close();
  await server.close({ keepData: true });
  server = await startCommandServer({ binary: SERVER_BINARY, dist: DIST_DIR, config: SERVER_CONFIG, root });
  await openPage();
  const init = await server.invoke('initialize');
  assert.equal(init.value.state.integrity_status, 'unknown', 'the native run keeps its own status');
  assert.equal(init.value.state.last_scan_time, null);

  assert.equal(await sidebarStatus(), 'Integrity Alert');
  const shown = await page.evaluate((t) => new Date(t).toLocaleString(), record.last_scan);
  assert.ok((await sidebarText()).includes(`Last scan: ${shown}`));
  const stats = await statTexts();
  assert.equal(stats[3], 'Alert');
  assert.notEqual(stats[2], 'Never');
  assert.ok((await mainText()).includes('Integrity Alert'));
  assert.deepEqual(neverSecure(await statusSeen()), [], 'never secure on the way');
  await go('Integrity Check');
  const text = await mainText();
  assert.ok(text.includes('Integrity Violations Detected'));
  // How many files its alert counts, as the folder's facts state it.
  assert.match(text, /found (\d+ changed files?|changed files) in 1 folder; its alert is in the Event Log\./);
  assert.match(text, /Open the alerts? in the Event Log/);
  assert.ok(text.includes('No scan in this session'));
  // It leads to the alert, which still names the files.
  await page.locator('[data-banner] [data-action="show-alerts"], [data-banner] [data-action="show-event"]').click();
  await page.waitForFunction(() => location.hash === '#/events' && !!document.querySelector('[data-event-shown]'));
  assert.deepEqual(await alertFiles('[data-event-shown]'), ALERT_FILES);
});

test('a chain edited on disk while running, then verified: failed with its time, the edited event marked invalid', { skip }, async () => {
  const chain = storedEvents();
  const edited = chain[1];
  edited.message = 'rewritten while running';
  fs.writeFileSync(path.join(server.dataDir, 'event_chain.json'), JSON.stringify(chain, null, 2));

  await go('Dashboard');
  await page.evaluate(() => {
    // Records the line beside the button at every render, to see the feedback while it ran.
    window.__verifyFeedback = [];
    new MutationObserver(() => {
      const line = document.querySelector('[data-feedback="dashboard:quick-verify-chain"]');
      const seen = line && `${line.dataset.feedbackState} ${line.innerText.trim()}`;
      if (seen && window.__verifyFeedback.at(-1) !== seen) window.__verifyFeedback.push(seen);
    }).observe(document.getElementById('app'), { subtree: true, childList: true });
  });
  await page.locator('main button', { hasText: 'Verify Event Chain' }).click();
  await page.waitForFunction(() => document.querySelector('[data-dashboard-chain]').innerText.includes('Chain Integrity Alert'));
  await settled();
  const feedback = await page.evaluate(() => window.__verifyFeedback);
  assert.equal(feedback[0], 'running Verifying the event chain...');
  assert.match(feedback.at(-1), new RegExp(`^failed Chain verification FAILED at \\d\\d:\\d\\d.*#${edited.sequence}`));
  const card = await page.locator('[data-dashboard-chain]').innerText();
  assert.match(card, new RegExp(`Failed just now - first invalid event #${edited.sequence}`));

  await go('Event Log');
  // Every event, whatever tab an earlier visit left chosen.
  await page.locator('button', { hasText: 'All Events' }).click();
  assert.match(await mainText(), /Chain Integrity Alert[\s\S]*Failed just now - first invalid event/);
  const row = page.locator(`[data-event-id="${edited.id}"]`);
  assert.equal(await row.getAttribute('data-event-invalid'), '');
  assert.equal((await row.locator('[data-event-mark]').innerText()).trim(), 'Invalid');
  assert.ok((await row.innerText()).includes('rewritten while running'));
  const others = await page.locator('[data-event-id]:not([data-event-invalid]) [data-event-mark]').allInnerTexts();
  assert.ok(others.length > 0 && others.every((t) => t.trim() === 'Signed'), JSON.stringify(others));
  await go('Integrity Check');
  assert.match(await mainText(), /Chain integrity compromised\s+Failed just now/);
  // Nothing verified by itself beyond the check at start.
  assert.equal((await calls()).filter((c) => c === 'verify_event_chain').length, 2);
});
