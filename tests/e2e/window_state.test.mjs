// The real window shows the user's own state: a folder is added, scanned,
// changed and scanned again; the Integrity Check, the Event Log and the folder's
// tree then show what the native side holds, every control acts, and after a
// stored event is edited and the program restarts the chain is never shown as
// verified. Screenshots of the five views at both window sizes are saved.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  WindowDriver, programPath, recordedExitStatus, shutDown, statusWrapper, temporaryHome, waitFor, waitForPage,
  paintSettled, showView,
} from './window_driver.mjs';

const program = programPath();
const home = temporaryHome();
const statusFile = join(home.root, 'exit-status');
const folder = join(home.root, 'projects', 'customer-portal', 'release-candidate');
const deepFile = join('services', 'billing', 'invoices', 'templates', 'monthly-statement.html');
const dataDir = join(home.env.XDG_DATA_HOME, 'ostrivan', 'OstrivanHalvek', 'data');
const shotsDir = process.env.OSTRIVAN_SCREENSHOTS;
const env = {
  ...process.env, ...home.env, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1',
  OSTRIVAN_PROGRAM: program, OSTRIVAN_STATUS_FILE: statusFile, OSTRIVAN_TEST_FOLDER: folder,
  OSTRIVAN_TEST_SAVE_PATH: join(home.root, 'report.json'),
};
let driver;

const sha256 = (text) => createHash('sha256').update(text).digest('hex');
const storedEvents = () => JSON.parse(readFileSync(join(dataDir, 'event_chain.json'), 'utf8'));
const readData = (name) => JSON.parse(readFileSync(join(dataDir, name), 'utf8'));
const mainText = () => driver.run("return document.querySelector('main').innerText;");
const untilMain = (text) => waitFor(`"${text}"`, async () => (await mainText()).includes(text));


const show = (hash) => showView(driver, hash);

// Start-up is done when the chain check has answered and the chain length is known.
async function startedUp() {
  await waitForPage(driver);
  await show('/events');
  await waitFor('the chain length', () => driver.run("return /^\\d+$/.test(document.querySelector('[data-chain-length]')?.textContent ?? '');"));
}

async function openWindow() {
  driver = await WindowDriver.start(env);
  await driver.open(statusWrapper, ['--automation']);
  await startedUp();
}

before(async () => {
  mkdirSync(join(folder, 'services', 'billing', 'invoices', 'templates'), { recursive: true });
  mkdirSync(join(folder, 'docs'), { recursive: true });
  writeFileSync(join(folder, 'README.md'), 'release notes');
  writeFileSync(join(folder, 'docs', 'setup.md'), 'how to set up');
  writeFileSync(join(folder, deepFile), '<p>statement</p>');
  await openWindow();
});

after(() => shutDown(driver, statusFile, home));

test('a folder added, scanned, changed and scanned again: the Integrity Check lists exactly that file', async () => {
  await show('/');
  if (shotsDir) {
    // The words of the never-scanned state ("Never", "Unknown") beside their tiles.
    mkdirSync(shotsDir, { recursive: true });
    await paintSettled();
    writeFileSync(join(shotsDir, 'dashboard-before-scan-1280x800.png'), await driver.screenshot());
  }
  await driver.click('button[title="Add Path"]');
  await waitFor('the new folder', () => driver.run("return !!document.querySelector('main p[title]');"));
  await driver.click('button[data-action="scan"]');
  // A first scan compares nothing: it records the baseline.
  await waitFor('the first scan', () => driver.run("return document.querySelector('.sidebar').innerText.includes('Baseline recorded');"));

  writeFileSync(join(folder, deepFile), '<p>statement, edited</p>');
  await show('/integrity');
  await driver.click('main button[data-action="scan"]');
  await untilMain('Integrity Violations Detected');
  await waitFor('the rows', () => driver.run("return document.querySelectorAll('tr[data-changed-file]').length > 0;"));

  const figures = await driver.run("return Object.fromEntries([...document.querySelectorAll('[data-figure]')].map((e) => [e.dataset.figure, e.textContent]));");
  assert.deepEqual({ ...figures, duration: undefined }, { total: '3', verified: '2', modified: '1', added: '0', deleted: '0', duration: undefined });
  const rows = await driver.run(`return [...document.querySelectorAll('tr[data-changed-file]')].map((tr) => ({
    file: tr.dataset.changedFile, text: tr.innerText,
    hashes: [...tr.querySelectorAll('[title]')].map((e) => e.title).filter((t) => /^[0-9a-f]{64}$/.test(t)) }));`);
  assert.equal(rows.length, 1);
  assert.equal(rows[0].file, join(folder, deepFile));
  assert.match(rows[0].text, /modified/);
  assert.match(rows[0].text, /\/\.\.\.\//, 'a long Linux path is shortened with "/"');
  assert.deepEqual(rows[0].hashes, [sha256('<p>statement</p>'), sha256('<p>statement, edited</p>')]);
  assert.ok((await mainText()).includes(readData('protected_paths.json')[0].merkle_root));
});

test('screenshots of the five views at 1280x800 and 900x600, after the scan that found the change', { skip: shotsDir ? false : 'OSTRIVAN_SCREENSHOTS names the folder' }, async () => {
  mkdirSync(shotsDir, { recursive: true });
  // The folder's tree open on the Protected Files view, one folder expanded.
  await show('/files');
  await driver.click('[data-action="view-tree"]');
  await waitFor('the tree', () => driver.run("return !!document.querySelector('[data-file-tree] [data-node=\"1\"]');"));
  await driver.click('[data-file-tree] [data-node="1"]');
  const views = [
    ['dashboard', '/'], ['protected-files', '/files'], ['integrity-check', '/integrity'],
    ['integrity-check-modified-files', '/integrity', 'bottom'], ['event-log', '/events'], ['settings', '/settings'],
  ];
  for (const [width, height] of [[1280, 800], [900, 600]]) {
    await driver.windowRect({ width, height });
    for (const [name, hash, scroll] of views) {
      await show(hash);
      await driver.run(`const main = document.querySelector('main'); main.scrollTop = ${scroll === 'bottom' ? 'main.scrollHeight' : '0'};`);
      await paintSettled();
      const png = await driver.screenshot();
      assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
      writeFileSync(join(shotsDir, `${name}-${width}x${height}.png`), png);
    }
  }
  await driver.windowRect({ width: 1280, height: 800 });
});

test('the Event Log lists the real events and the real chain length; filters, search and Load More act', async () => {
  for (let i = 0; i < 50; i++) assert.equal((await driver.invoke('verify_event_chain')).ok, true);
  await driver.run('location.reload();');
  await startedUp();
  const stored = storedEvents();
  assert.equal(await driver.run("return document.querySelector('[data-chain-length]').textContent;"), String(stored.length));
  const shown = () => driver.run("return [...document.querySelectorAll('[data-event-id]')].map((e) => e.dataset.eventId);");
  assert.equal((await shown()).length, 50);
  assert.equal((await shown())[0], stored.at(-1).id, 'newest first');
  await driver.click('[data-action="load-more-events"]');
  await waitFor('every event', async () => (await shown()).length === stored.length);

  const idsOf = (pred) => [...stored].reverse().filter(pred).map((e) => e.id);
  await driver.click('[data-filter="scans"]');
  assert.deepEqual(await shown(), idsOf((e) => e.event_type === 'scan_started' || e.event_type === 'scan_completed'));
  await driver.click('[data-filter="alerts"]');
  assert.deepEqual(await shown(), idsOf((e) => e.severity !== 'info'));
  await driver.click('[data-filter="all"]');
  await driver.type('[data-input="event-search"]', 'violation');
  await waitFor('the search', async () => (await shown()).length === idsOf((e) => e.message.includes('violation')).length);
  assert.deepEqual(await shown(), idsOf((e) => e.message.includes('violation')));
  assert.equal(await driver.run("return document.activeElement?.dataset.input ?? null;"), 'event-search', 'the field keeps the focus');
  await driver.run("const f = document.querySelector('[data-input=\"event-search\"]'); f.value = ''; f.dispatchEvent(new Event('input'));");
});

test('Scan Now and View Files act; the interval choice is shown disabled', async () => {
  await show('/files');
  const scans = () => driver.run("return document.querySelectorAll('[data-action=\"scan-path\"][disabled]').length;");
  await driver.click('[data-action="scan-path"]');
  await waitFor('the scan of the folder', async () => (await scans()) === 0);
  await untilMain('Verified');

  await driver.click('[data-action="view-tree"]');
  await waitFor('the tree', () => driver.run("return document.querySelectorAll('[data-file-tree] [data-action=\"toggle-node\"]').length === 2;"));
  assert.equal(await driver.run("return document.querySelectorAll('[data-file-tree] [data-file-path]').length;"), 1, 'folders start closed');
  await driver.click('[data-file-tree] [data-node="0"]');
  await waitFor('the docs folder open', () => driver.run(`return !!document.querySelector('[data-file-path=${JSON.stringify(join(folder, 'docs', 'setup.md'))}]');`));
  const hash = await driver.run(`return document.querySelector('[data-file-path=${JSON.stringify(join(folder, 'docs', 'setup.md'))}] .font-mono').title;`);
  assert.equal(hash, sha256('how to set up'));

  await show('/settings');
  // No scan runs on a schedule: the interval is shown as stored, and disabled.
  assert.deepEqual(await driver.run("const s = document.querySelector('#scan-interval'); return [s.value, s.disabled];"),
                   [String(readData('settings.json').scan_interval_minutes * 60), true]);
});

test('no sample figure, path or event appears in any view', async () => {
  for (const view of ['/', '/files', '/integrity', '/events', '/settings']) {
    await show(view);
    const body = await driver.run('return document.body.innerText;');
    // A figure stands alone: event ids are hyphenated hex groups that may spell one.
    for (const sample of [/(?<![\w-])1247(?![\w-])/, /(?<![\w-])247(?![\w-])/, /C:\\Projects/, /config\.json/, /(?<![\w-])1245(?![\w-])/, /a7f3d8e2c1b4/]) {
      assert.doesNotMatch(body, sample, view);
    }
  }
});

test('after one stored event is edited and the program restarts, the chain is never shown as verified', async () => {
  await driver.close();
  assert.equal(await recordedExitStatus(statusFile), '0');
  await driver.stop();
  rmSync(statusFile, { force: true });
  const events = storedEvents();
  events[2].message = 'rewritten';
  writeFileSync(join(dataDir, 'event_chain.json'), JSON.stringify(events, null, 2));

  driver = await WindowDriver.start(env);
  await driver.open(statusWrapper, ['--automation']);
  // Watch from the first render until the check has answered.
  const claims = new Set();
  await waitFor('the failed check', async () => {
    const text = await driver.run("return document.body ? document.body.innerText : '';").catch(() => '');
    for (const claim of ['Event Chain Verified', 'Chain intact - no tampering detected']) if (text.includes(claim)) claims.add(claim);
    await driver.run("if (document.querySelector('main') && location.hash !== '#/events') location.hash = '/events';").catch(() => {});
    return text.includes('Chain Integrity Alert');
  }, 30000, 50);
  assert.deepEqual([...claims], []);
  await show('/integrity');
  assert.ok((await mainText()).includes('Chain integrity compromised'));
  await show('/events');
  assert.ok((await mainText()).includes('Event chain verification: FAILED'));
});
