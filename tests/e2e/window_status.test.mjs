// The real window's status is never stale or contradictory: with nothing
// protected, with a folder never scanned, after a first scan, after Scan Now on
// a folder changed behind its back, after a restart with that folder
// compromised, and after the chain is edited on disk while the program runs.
// Screenshots of the five views at both window sizes are saved after the scan
// that found the change and after the restart.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { formatRelativeTime } from '../../ui/src/format.js';
import {
  WindowDriver, programPath, recordedExitStatus, shutDown, statusWrapper, temporaryHome, waitFor, waitForPage,
  paintSettled, showView,
} from './window_driver.mjs';

const program = programPath();
const home = temporaryHome();
const statusFile = join(home.root, 'exit-status');
const folder = join(home.root, 'work', 'ledger');
const later = join(home.root, 'work', 'added-later');
const dataDir = join(home.env.XDG_DATA_HOME, 'ostrivan', 'OstrivanHalvek', 'data');
const shotsDir = process.env.OSTRIVAN_SCREENSHOTS;
const env = {
  ...process.env, ...home.env, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1',
  OSTRIVAN_PROGRAM: program, OSTRIVAN_STATUS_FILE: statusFile, OSTRIVAN_TEST_FOLDER: folder,
};
let driver;

const readData = (name) => JSON.parse(readFileSync(join(dataDir, name), 'utf8'));
const storedEvents = () => readData('event_chain.json');
const recordOf = (path) => readData('protected_paths.json').find((p) => p.path === path);
const mainText = () => driver.run("return document.querySelector('main').innerText;");
const sidebarStatus = () => driver.run("return document.querySelector('.sidebar [data-overall]').textContent;");
const statTexts = () => driver.run("return [...document.querySelectorAll('.stat-value')].map((e) => e.textContent);");

const show = (hash) => showView(driver, hash);

// Start-up is done once the check at start has answered (the Dashboard's
// chain card then says when it ran).
async function startedUp() {
  await waitForPage(driver);
  await show('/');
  await waitFor('the check at start', () => driver.run("return /at start/.test(document.querySelector('[data-dashboard-chain] [data-chain-checked]')?.textContent ?? '');"));
}

// Every status word the sidebar and the Status tile show from now on, to see
// that no moment between two checks calls the system secure.
const watchStatus = () => driver.run(`
  window.__statusSeen = [];
  const note = () => {
    const side = document.querySelector('.sidebar [data-overall]')?.textContent;
    const tile = [...document.querySelectorAll('.stat-card')].find((c) => c.querySelector('.stat-label')?.textContent === 'Status')
      ?.querySelector('.stat-value')?.textContent;
    const seen = (side ?? '') + '|' + (tile ?? '');
    if (side && window.__statusSeen.at(-1) !== seen) window.__statusSeen.push(seen);
  };
  note();
  new MutationObserver(note).observe(document.getElementById('app'), { subtree: true, childList: true, characterData: true });`);
const secureSeen = async () => (await driver.run('return window.__statusSeen;')).filter((s) => /Secure/.test(s));

// Scan Now on the folder's card; the button is disabled from the click until
// the reply is in.
async function scanFolder(path) {
  await show('/files');
  const id = recordOf(path).id;
  await driver.click(`[data-action="scan-path"][data-path-id="${id}"]`);
  await waitFor('the scan of the folder', () => driver.run(`return !document.querySelector('[data-action="scan-path"][disabled]');`));
  await waitFor('the folder record', () => driver.run(`return !!document.querySelector('[data-action="scan-path"][data-path-id="${id}"]');`));
  return id;
}

async function saveViews(stage) {
  if (!shotsDir) return;
  mkdirSync(shotsDir, { recursive: true });
  const views = [['dashboard', '/'], ['protected-files', '/files'], ['integrity-check', '/integrity'], ['event-log', '/events']];
  for (const [width, height] of [[1280, 800], [900, 600]]) {
    await driver.windowRect({ width, height });
    for (const [name, hash] of views) {
      await show(hash);
      await driver.run("document.querySelector('main').scrollTop = 0;");
      await paintSettled();
      writeFileSync(join(shotsDir, `status-${stage}-${name}-${width}x${height}.png`), await driver.screenshot());
    }
  }
  await driver.windowRect({ width: 1280, height: 800 });
}

async function openWindow() {
  driver = await WindowDriver.start(env);
  await driver.open(statusWrapper, ['--automation']);
  await startedUp();
}

before(async () => {
  mkdirSync(join(folder, 'sub'), { recursive: true });
  writeFileSync(join(folder, 'a.txt'), 'alpha');
  writeFileSync(join(folder, 'b.txt'), 'beta');
  writeFileSync(join(folder, 'sub', 'c.txt'), 'gamma');
  mkdirSync(later, { recursive: true });
  writeFileSync(join(later, 'only.txt'), 'one file');
  await openWindow();
});

after(() => shutDown(driver, statusFile, home));

test('nothing protected: "No protected folders" before and after a scan; the chain card says when it was verified', async () => {
  await show('/');
  await watchStatus();
  assert.equal(await sidebarStatus(), 'No protected folders');
  assert.deepEqual(await statTexts(), ['0', '0', 'Never', 'No folders']);
  assert.match(await driver.run("return document.querySelector('[data-dashboard-chain]').innerText;"),
    /Event Chain Verified\s+Verified at start, \d\d:\d\d/);
  await driver.click('main button[data-action="scan"]');
  await waitFor('the scan to end', async () => (await driver.invoke('initialize')).value.state.last_scan_time !== null);
  await waitFor('the status after it', async () => (await sidebarStatus()) === 'No protected folders');
  assert.ok((await mainText()).includes('No Protected Folders'));
  assert.deepEqual(await secureSeen(), []);
});

test('a folder never scanned reads "Not scanned yet", never secure', async () => {
  await driver.click('button[title="Add Path"]');
  await waitFor('the new folder', () => driver.run("return !!document.querySelector('main p[title]');"));
  await waitFor('the status', async () => (await sidebarStatus()) === 'Not scanned yet');
  assert.equal((await statTexts())[3], 'Not scanned');
  const row = await driver.run("return document.querySelector('main p[title]').closest('.px-6').innerText;");
  assert.match(row, /Not scanned yet/);
  assert.doesNotMatch(row, /\bunknown\b|0 files/);
  await show('/files');
  const card = await mainText();
  assert.ok(card.includes('Not scanned yet') && !card.includes('0 files monitored') && !card.includes('0 Bytes'), card);
  assert.deepEqual(await secureSeen(), []);
});

test('a first scan records a baseline: "Baseline recorded", no changes listed', async () => {
  await scanFolder(folder);
  // Nothing was compared yet: no "secure" beside the recorded baseline.
  await waitFor('the baseline state', async () => (await sidebarStatus()) === 'Baseline recorded');
  await show('/integrity');
  const text = await mainText();
  assert.ok(text.includes('Baseline Recorded') && text.includes('Baseline recorded: 3 files.'), text);
  for (const claim of ['All Files Verified', 'Your files are secure']) assert.ok(!text.includes(claim), claim);
  assert.equal(await driver.run("return document.querySelectorAll('tr[data-changed-file]').length;"), 0);
});

test('a folder added after the scan: "Not scanned yet" again, until its own first scan', async () => {
  assert.equal((await driver.invoke('add_protected_path', { path: later })).ok, true);
  await driver.run('location.reload();');
  await startedUp();
  await show('/');
  await watchStatus();
  assert.equal(await sidebarStatus(), 'Not scanned yet');
  assert.ok(!(await mainText()).includes('All Files Verified'));
  assert.deepEqual(await secureSeen(), []);
  await scanFolder(later);
  await waitFor('the baseline state', async () => (await sidebarStatus()) === 'Baseline recorded');
});

let alertsBefore = 0;
let changedFolderId;

test('Scan Now on a folder changed behind its back: badge, Dashboard and sidebar refreshed, the changes listed', async () => {
  writeFileSync(join(folder, 'a.txt'), 'alpha, edited');
  rmSync(join(folder, 'b.txt'));
  alertsBefore = storedEvents().filter((e) => e.event_type === 'security_alert').length;
  changedFolderId = await scanFolder(folder);
  await waitFor('the alert state', async () => (await sidebarStatus()) === 'Integrity Alert');
  const card = await driver.run(`return document.querySelector('[data-action="scan-path"][data-path-id="${changedFolderId}"]').closest('.card').innerText;`);
  assert.match(card, /Compromised/);
  await show('/');
  assert.equal((await statTexts())[3], 'Alert');
  assert.ok((await mainText()).includes('Integrity Alert'));
  await show('/integrity');
  assert.equal(await driver.run("return document.querySelectorAll('tr[data-changed-file]').length;"), 2);
  await saveViews('after-change');
});

test('that Scan Now appended one security alert, shown first in the Event Log', async () => {
  const alerts = storedEvents().filter((e) => e.event_type === 'security_alert');
  assert.equal(alerts.length, alertsBefore + 1, 'scan_path records the change it found');
  assert.equal(alerts.at(-1).message, `Integrity violation detected in: ${folder}`);
  await show('/events');
  await waitFor('the alert in the list', () => driver.run(`return document.querySelector('[data-event-id]')?.dataset.eventId === ${JSON.stringify(alerts.at(-1).id)};`));
  assert.match(await driver.run("return document.querySelector('[data-event-id]').innerText;"), /Integrity Alert/);
});

test('after a restart the compromised folder gives the alert state and its last scan time', async () => {
  await driver.close();
  assert.equal(await recordedExitStatus(statusFile), '0');
  await driver.stop();
  rmSync(statusFile, { force: true });
  // The folders' scans dated three minutes back, so that the Last Scan tile
  // shows the words of a real age.
  const threeMinutesAgo = new Date(Date.now() - 3 * 60 * 1000 - 5000).toISOString();
  const records = readData('protected_paths.json').map((p) => ({ ...p, last_scan: threeMinutesAgo }));
  writeFileSync(join(dataDir, 'protected_paths.json'), JSON.stringify(records, null, 2));
  const record = recordOf(folder);
  await openWindow();
  await show('/');
  await watchStatus();
  assert.equal(await sidebarStatus(), 'Integrity Alert');
  // The last scan is the newest of the folder's record and the chain's last
  // full scan: the chain keeps that one whatever the record says.
  const fullScan = readData('event_chain.json').findLast((e) => e.event_type === 'scan_completed').timestamp;
  const lastScan = Date.parse(fullScan) > Date.parse(record.last_scan) ? fullScan : record.last_scan;
  const shown = await driver.run('return new Date(arguments[0]).toLocaleString();', [lastScan]);
  assert.ok((await driver.run("return document.querySelector('.sidebar').innerText;")).includes(`Last scan: ${shown}`));
  const stats = await statTexts();
  assert.equal(stats[3], 'Alert');
  assert.equal(stats[2], lastScan === record.last_scan ? '3 minutes ago' : formatRelativeTime(lastScan));
  // At 1280x800 a quarter of the row holds it in at most two lines.
  const lines = await driver.run(`const v = document.querySelectorAll('.stat-value')[2];
    return v.getBoundingClientRect().height / parseFloat(getComputedStyle(v).lineHeight);`);
  assert.ok(lines <= 2.01, `${lines} lines`);
  // The Status tile carries the alert icon, not the shield with the tick.
  const tileIcon = await driver.run("return [...document.querySelectorAll('.stat-card')].at(-1).querySelector('.stat-icon svg').innerHTML;");
  assert.ok(tileIcon.includes('M12 8v4') && !tileIcon.includes('M9 12l2 2 4-4'), tileIcon);
  await show('/integrity');
  assert.ok((await mainText()).includes('Integrity Violations Detected'));
  assert.deepEqual(await secureSeen(), []);
  await saveViews('after-restart');
});

test('a chain edited on disk while running, then verified: failed with its time, the edited event marked invalid', async () => {
  const chain = storedEvents();
  const edited = chain[1];
  edited.message = 'rewritten while running';
  writeFileSync(join(dataDir, 'event_chain.json'), JSON.stringify(chain, null, 2));
  await show('/');
  await driver.click('main button[data-action="verify-chain"]');
  await waitFor('the failed check', () => driver.run("return document.querySelector('[data-dashboard-chain]').innerText.includes('Chain Integrity Alert');"));
  assert.match(await driver.run("return document.querySelector('[data-dashboard-chain]').innerText;"),
    new RegExp(`Failed just now - first invalid event #${edited.sequence}`));
  await show('/events');
  const selector = `[data-event-id="${edited.id}"]`;
  await waitFor('the edited event', () => driver.run(`return !!document.querySelector(${JSON.stringify(selector)});`));
  assert.equal(await driver.run(`return document.querySelector(${JSON.stringify(selector)}).hasAttribute('data-event-invalid');`), true);
  assert.equal(await driver.run(`return document.querySelector(${JSON.stringify(`${selector} [data-event-mark]`)}).innerText.trim();`), 'Invalid');
  assert.match(await mainText(), /Chain Integrity Alert[\s\S]*Failed just now - first invalid event/);
  if (shotsDir) {
    await driver.run(`document.querySelector(${JSON.stringify(selector)}).scrollIntoView({ block: 'center' });`);
    await paintSettled();
    writeFileSync(join(shotsDir, 'status-chain-failed-event-log-1280x800.png'), await driver.screenshot());
  }
});
