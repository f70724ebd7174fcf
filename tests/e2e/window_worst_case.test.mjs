// The real window when the user needs it most: a first scan's row, a signed
// message shown as it was signed, an open file tree after a scan, the scan
// buttons while a scan runs, a 20,000-file tree with 5,000 modified, 1,000
// deleted and 1,000 new files, a FAILED chain check with every folder
// verified, and a folder that vanished, also after a restart. Screenshots of
// the five views at both window sizes are saved after the mass change, after
// the failed chain check and after the restart.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  WindowDriver, programPath, recordedExitStatus, shutDown, statusWrapper, temporaryHome, waitFor, waitForPage,
  paintSettled, showView,
} from './window_driver.mjs';
import { changeMassTree, massChange, writeLedger, writeMassTree } from './test_trees.mjs';

const program = programPath();
const home = temporaryHome();
const statusFile = join(home.root, 'exit-status');
const ledger = join(home.root, 'work', 'ledger');
const mass = join(home.root, 'work', 'mass');
const dataDir = join(home.env.XDG_DATA_HOME, 'ostrivan', 'OstrivanHalvek', 'data');
const shotsDir = process.env.OSTRIVAN_SCREENSHOTS;
const env = {
  ...process.env, ...home.env, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1',
  OSTRIVAN_PROGRAM: program, OSTRIVAN_STATUS_FILE: statusFile, OSTRIVAN_TEST_FOLDER: ledger,
};
let driver;

const { modified: MODIFIED, deleted: DELETED, added: ADDED } = massChange(mass);

const sha256 = (text) => createHash('sha256').update(text).digest('hex');
const readData = (name) => JSON.parse(readFileSync(join(dataDir, name), 'utf8'));
const storedEvents = () => readData('event_chain.json');
const recordOf = (path) => readData('protected_paths.json').find((p) => p.path === path);
const show = (hash) => showView(driver, hash);
const mainText = () => driver.run("return document.querySelector('main').innerText;");
const sidebarStatus = () => driver.run("return document.querySelector('.sidebar [data-overall]').textContent;");
const alertReasons = () => driver.run("return [...document.querySelectorAll('.sidebar [data-alert-reason]')].map((e) => e.textContent);");
const statusTile = () => driver.run("return [...document.querySelectorAll('.stat-card')].at(-1).querySelector('.stat-value').textContent;");
const feedbackState = (key) => driver.run(`return document.querySelector('[data-feedback="${key}"]')?.dataset.feedbackState ?? null;`);
const answered = (key, timeoutMs = 60000) => waitFor(`the answer beside ${key}`, async () => {
  const state = await feedbackState(key);
  return state !== null && state !== 'running' ? state : false;
}, timeoutMs);

async function startedUp() {
  await waitForPage(driver);
  await show('/');
  await waitFor('the check at start', () => driver.run("return !!document.querySelector('[data-dashboard-chain] [data-chain-checked]');"));
}

async function openWindow() {
  driver = await WindowDriver.start(env);
  await driver.open(statusWrapper, ['--automation']);
  await startedUp();
}

async function saveViews(stage) {
  if (!shotsDir) return;
  mkdirSync(shotsDir, { recursive: true });
  const views = [['dashboard', '/'], ['protected-files', '/files'], ['integrity-check', '/integrity'], ['event-log', '/events'], ['settings', '/settings']];
  for (const [width, height] of [[1280, 800], [900, 600]]) {
    await driver.windowRect({ width, height });
    await waitFor(`a ${width}x${height} window`, () => driver.run(`return window.innerWidth === ${width};`));
    for (const [name, hash] of views) {
      await show(hash);
      await paintSettled();
      writeFileSync(join(shotsDir, `worst-${stage}-${name}-${width}x${height}.png`), await driver.screenshot());
      // The changed-files list and the first alert that lists files, where the view has them.
      const part = { 'integrity-check': '[data-changes]', 'event-log': '[data-event-id]:has([data-alert-files])' }[name];
      if (part && await driver.run(`const el = document.querySelector(${JSON.stringify(part)}); el?.scrollIntoView({ block: 'start' }); return !!el;`)) {
        await paintSettled();
        writeFileSync(join(shotsDir, `worst-${stage}-${name}-list-${width}x${height}.png`), await driver.screenshot());
      }
    }
  }
  await driver.windowRect({ width: 1280, height: 800 });
}

before(async () => {
  writeLedger(ledger);
  writeMassTree(mass);
  await openWindow();
});

after(() => shutDown(driver, statusFile, home));

test('a first scan: the Dashboard row says "Baseline recorded, 3 files", as Integrity Check does', async () => {
  await driver.click('button[title="Add Path"]');
  await waitFor('the new folder', () => driver.run("return !!document.querySelector('[data-folder-row]');"));
  await driver.click('main button[data-action="scan"]');
  await answered('dashboard:scan');
  const row = await driver.run("return document.querySelector('[data-folder-row]').innerText;");
  assert.match(row, /Baseline recorded, 3 files/);
  assert.match(row, /\bbaseline\b/);
  assert.doesNotMatch(row, /verified/, 'nothing was verified yet');
  await show('/integrity');
  const figures = await driver.run("return Object.fromEntries([...document.querySelectorAll('[data-figure]')].map((e) => [e.dataset.figure, e.textContent]));");
  assert.deepEqual([figures.verified, figures.baseline], ['0', '3']);
});

test('the Event Log shows each signed message as it was stored, byte for byte', async () => {
  const completed = storedEvents().filter((e) => e.event_type === 'scan_completed').at(-1);
  assert.equal(completed.message, 'Scan completed: 1 paths, 3 total files');
  await show('/events');
  const selector = `[data-event-id="${completed.id}"] [data-event-message]`;
  await waitFor('the scan event', () => driver.run(`return !!document.querySelector(${JSON.stringify(selector)});`));
  assert.equal(await driver.run(`return document.querySelector(${JSON.stringify(selector)}).textContent;`), completed.message);
  // Every loaded event, not only that one.
  const shown = await driver.run("return [...document.querySelectorAll('[data-event-id]')].map((e) => [e.dataset.eventId, e.querySelector('[data-event-message]').textContent]);");
  const stored = new Map(storedEvents().map((e) => [e.id, e.message]));
  for (const [id, message] of shown) assert.equal(message, stored.get(id), id);
});

test('an open file tree is fetched again by a scan of its folder: no deleted file, the new hash beside "modified"', async () => {
  await show('/files');
  const id = recordOf(ledger).id;
  await driver.click(`[data-action="view-tree"][data-path-id="${id}"]`);
  await waitFor('the tree', () => driver.run(`return !!document.querySelector('[data-file-tree] [data-file-path="${join(ledger, 'b.txt')}"]');`));
  writeFileSync(join(ledger, 'a.txt'), 'alpha, edited');
  rmSync(join(ledger, 'b.txt'));
  await driver.click(`[data-action="scan-path"][data-path-id="${id}"]`);
  await answered(`files:scan-path:${id}`);
  const rows = await waitFor('the tree after the scan', () => driver.run(`
    const tree = document.querySelector('[data-file-tree]');
    if (!tree || tree.querySelector('[data-file-path="${join(ledger, 'b.txt')}"]')) return false;
    return [...tree.querySelectorAll('[data-file-path]')].map((r) => [r.dataset.filePath, r.querySelector('.font-mono')?.title, r.querySelector('.badge').textContent]);`));
  const a = rows.find((r) => r[0] === join(ledger, 'a.txt'));
  assert.ok(a, JSON.stringify(rows));
  assert.deepEqual([a[1], a[2]], [sha256('alpha, edited'), 'modified']);
  assert.equal(rows.some((r) => r[0] === join(ledger, 'b.txt')), false);
});

// Samples, at every change of the page, whether a banner says a scan is in
// progress and whether the full-scan button is disabled then.
const watchScanButton = () => driver.run(`
  window.__scanSeen = [];
  const note = () => {
    const banner = document.querySelector('[data-banner]');
    const button = document.querySelector('main button[data-action="scan"]');
    if (banner && button) window.__scanSeen.push([banner.dataset.banner === 'scanning', button.disabled]);
  };
  window.__scanObserver?.disconnect();
  window.__scanObserver = new MutationObserver(note);
  window.__scanObserver.observe(document.getElementById('app'), { subtree: true, childList: true, attributes: true, characterData: true });`);
const scanSeen = () => driver.run('return window.__scanSeen;');

test('Start Full Scan is disabled while any scan runs, the full one or one folder\'s', async () => {
  assert.equal((await driver.invoke('add_protected_path', { path: mass })).ok, true);
  await driver.run('location.reload();');
  await startedUp();
  await show('/integrity');
  await watchScanButton();
  await driver.click('main button[data-action="scan"]');
  await answered('integrity:scan');
  let seen = await scanSeen();
  assert.ok(seen.some(([scanning]) => scanning), 'the banner said "Scan in Progress"');
  assert.deepEqual(seen.filter(([scanning, disabled]) => scanning && !disabled), []);
  assert.equal(await driver.run("return document.querySelector('main button[data-action=\"scan\"]').disabled;"), false, 'enabled again after it');

  // One folder's scan, watched from Integrity Check.
  await show('/files');
  const id = recordOf(mass).id;
  await driver.click(`[data-action="scan-path"][data-path-id="${id}"]`);
  await show('/integrity');
  await watchScanButton();
  await waitFor('the folder scan to end', () => driver.run("return document.querySelector('[data-banner]').dataset.banner !== 'scanning';"), 60000);
  seen = await scanSeen();
  assert.deepEqual(seen.filter(([scanning, disabled]) => scanning && !disabled), []);
});

test('a 20,000-file tree with 5,000 modified, 1,000 deleted and 1,000 new files: every change reachable, the window answers', async () => {
  assert.deepEqual([MODIFIED.length, DELETED.length, ADDED.length], [5000, 1000, 1000]);
  changeMassTree(mass);
  await show('/integrity');
  await driver.click('main button[data-action="scan"]');
  await waitFor('the listed changes', () => driver.run("return document.querySelector('[data-changes-total]')?.dataset.changesTotal === '7000';"), 120000);
  assert.equal(await answered('integrity:scan'), 'failed', 'changes found');
  assert.equal(await sidebarStatus(), 'Integrity Alert');
  const counts = await driver.run("return Object.fromEntries([...document.querySelectorAll('[data-changes-kind]')].map((b) => [b.dataset.changesKind, b.querySelector('span').textContent]));");
  // Grouped as every other count of the page is.
  assert.deepEqual(counts, { all: '7,000', modified: '5,000', new: '1,000', deleted: '1,000' });

  // Page by page to the end: every changed file once, in path order.
  const expected = [...MODIFIED, ...DELETED, ...ADDED].sort();
  const seen = [];
  const pageRows = () => driver.run("return [document.querySelector('[data-changes-page]').textContent, [...document.querySelectorAll('tr[data-changed-file]')].map((r) => [r.dataset.changedFile, r.querySelector('.badge').textContent])];");
  for (let page = 1; ; page++) {
    const [label, rows] = await waitFor(`page ${page}`, async () => {
      const [text, found] = await pageRows();
      return text.startsWith(`Page ${page} of`) ? [text, found] : false;
    });
    seen.push(...rows);
    if (label === `Page ${page} of ${page}`) break;
    await driver.click('[data-action="changes-page"][data-page="next"]');
  }
  assert.deepEqual(seen.map((r) => r[0]), expected);
  const kinds = new Map(seen);
  assert.equal(kinds.get(MODIFIED[0]), 'modified');
  assert.equal(kinds.get(DELETED[0]), 'deleted');
  assert.equal(kinds.get(ADDED[0]), 'new');

  // Narrowed by kind and by a part of the path.
  await driver.click('[data-action="changes-kind"][data-kind="deleted"]');
  await waitFor('the deleted files', () => driver.run("return document.querySelector('[data-changes-shown]').textContent === 'Showing 1-50 of 1,000';"));
  await driver.click('[data-action="changes-kind"][data-kind="all"]');
  await driver.type('input[data-input="changes-name"]', 'dir-042/added-7');
  await waitFor('the one match', () => driver.run(`return document.querySelectorAll('tr[data-changed-file]').length === 1
    && document.querySelector('tr[data-changed-file]').dataset.changedFile === ${JSON.stringify(join(mass, 'dir-042', 'added-7.txt'))};`));
  await driver.run("const f = document.querySelector('input[data-input=\"changes-name\"]'); f.value = ''; f.dispatchEvent(new Event('input', { bubbles: true }));");

  // The window answers: every view opens, and Integrity Check again with its result.
  for (const hash of ['/', '/files', '/events', '/settings', '/integrity']) await show(hash);
  assert.equal(await driver.run("return document.querySelector('[data-changes-total]').dataset.changesTotal;"), '7000');
  assert.equal(await driver.run("return document.querySelector('main').scrollTop;"), 0, 'a view opens at its top');
  await saveViews('mass-change');
});

test('the mass change\'s alert says how much of it it lists, a batch at a time', async () => {
  await show('/events');
  const alertRow = () => driver.run("return document.querySelector('[data-alert-files=\"7000\"]')?.innerText ?? null;");
  await waitFor('the alert row with its files', alertRow);
  const alert = storedEvents().findLast((e) => e.event_type === 'security_alert' && e.data?.path === mass);
  const count = alert.data.changed_files.length.toLocaleString('en-US');
  assert.ok((await alertRow()).startsWith(`${count} of 7,000 changes listed${alert.data.reason ? ': deleted and modified first' : ''}\n`), await alertRow());
  const listed = () => driver.run("return document.querySelectorAll('[data-alert-files=\"7000\"] [data-alert-file]').length;");
  assert.equal(await listed(), 10);
  await driver.click('[data-alert-files="7000"] [data-action="alert-files-more"]');
  const shown = Math.min(110, alert.data.changed_files.length);
  await waitFor('up to a hundred more', async () => (await listed()) === shown);
});

test('a FAILED chain check with every folder verified turns the headline to an alert and says why', async () => {
  await show('/integrity');
  await driver.click('main button[data-action="scan"]');
  await waitFor('every folder verified', async () => (await sidebarStatus()) === 'All Systems Secure', 120000);
  const chain = storedEvents();
  chain[1].message = 'rewritten behind the program';
  writeFileSync(join(dataDir, 'event_chain.json'), JSON.stringify(chain, null, 2));
  await show('/events');
  await driver.click('main button[data-action="verify-chain"]');
  await waitFor('the alert', async () => (await sidebarStatus()) === 'Integrity Alert');
  assert.deepEqual(await alertReasons(), ['Event chain failed verification']);
  await show('/');
  assert.equal(await statusTile(), 'Alert');
  assert.match(await driver.run("return document.querySelector('[data-integrity-card]').innerText;"), /Integrity Alert\s+Event chain failed verification/);
  await show('/integrity');
  const banner = await driver.run("return document.querySelector('[data-banner]').innerText;");
  assert.match(banner, /Event Chain Verification Failed/);
  assert.match(banner, new RegExp(`Event ${chain[1].id} \\(seq ${chain[1].sequence}\\): Hash verification failed`));
  await saveViews('chain-failed');
});

const moved = `${ledger}-moved-away`;

// Every view says it: the alert state with its reason, the folder's row and card.
async function vanishedEverywhere() {
  const id = recordOf(ledger).id;
  assert.equal(await sidebarStatus(), 'Integrity Alert');
  assert.ok((await alertReasons()).includes('1 folder not found'), JSON.stringify(await alertReasons()));
  await show('/');
  assert.equal(await statusTile(), 'Alert');
  assert.match(await driver.run("return document.querySelector('[data-folder-row=\"vanished\"]')?.innerText ?? '';"), /Folder not found/);
  await show('/files');
  assert.match(await driver.run(`return document.querySelector('[data-key="${id}"] [data-folder-vanished]')?.innerText ?? '';`), /^Folder not found/);
  await show('/integrity');
  assert.match(await driver.run("return document.querySelector('[data-banner]').innerText;"), /was not found: every file of its baseline is missing/);
}

test('a folder that vanished is an alert on every view, its card saying it was not found', async () => {
  renameSync(ledger, moved);
  await show('/integrity');
  await driver.click('main button[data-action="scan"]');
  await answered('integrity:scan', 120000);
  await vanishedEverywhere();
});

test('after a restart the vanished folder still reads "not found"; Integrity Check leads to the alert that names its files', async () => {
  await driver.close();
  assert.equal(await recordedExitStatus(statusFile), '0');
  await driver.stop();
  rmSync(statusFile, { force: true });
  await openWindow();
  await show('/events');
  await waitFor('the events', () => driver.run("return !!document.querySelector('[data-event-id]');"));
  await saveViews('after-restart');
  await waitFor('the folder not found', () => driver.run("return document.querySelector('.sidebar [data-alert-reason]') !== null;"));
  await vanishedEverywhere();
  // No result of this run: the Integrity Check leads to the alerts that name the files.
  assert.match(await mainText(), /No scan in this session/);
  await driver.click('[data-banner] [data-action="show-alerts"], [data-banner] [data-action="show-event"]');
  await waitFor('the alerts', () => driver.run("return location.hash === '#/events' && !!document.querySelector('[data-alert-files]');"));
  const files = await driver.run("return [...document.querySelector('[data-alert-files]').querySelectorAll('[data-alert-file]')].map((f) => [f.dataset.alertFile, f.querySelector('.badge').textContent]);");
  assert.deepEqual(files.sort(), [['a.txt', 'deleted'], ['sub/c.txt', 'deleted']]);
  renameSync(moved, ledger);
});
