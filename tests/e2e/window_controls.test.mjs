// The page's controls in the real window: View Details on the last row of a
// long Modified Files list opens in view with the scan's change beside
// verify_file's answer; at 900x600 each changed row keeps its file name; the
// exclusion patterns are listed; controls with no effect are disabled and say
// so; Verify Chain on Startup acts on the first click. Screenshots of Integrity
// Check (details open), Settings and Protected Files at both sizes are saved.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import {
  WindowDriver, programPath, shutDown, statusWrapper, temporaryHome, waitFor, waitForPage,
  paintSettled, showView,
} from './window_driver.mjs';

const program = programPath();
const home = temporaryHome();
const statusFile = join(home.root, 'exit-status');
const tree = join(home.root, 'projects', 'customer-portal', 'release-candidate', 'tree');
const dataDir = join(home.env.XDG_DATA_HOME, 'ostrivan', 'OstrivanHalvek', 'data');
const shotsDir = process.env.OSTRIVAN_SCREENSHOTS;
const env = {
  ...process.env, ...home.env, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1',
  OSTRIVAN_PROGRAM: program, OSTRIVAN_STATUS_FILE: statusFile, OSTRIVAN_TEST_FOLDER: tree,
};
const DEFAULT_PATTERNS = ['*.tmp', '*.log', '*.bak', 'node_modules', '.git', '__pycache__', '*.pyc'];
const CHANGED = 24;
let driver;

const sha256 = (text) => createHash('sha256').update(text).digest('hex');
const fileName = (i) => `file-${String(i).padStart(2, '0')}.txt`;
// A name wider than the path column of the smallest window: it must wrap, not be cut.
const LONG_NAME = 'quarterly-financial-statement-final-version-99.html';
const readData = (name) => JSON.parse(readFileSync(join(dataDir, name), 'utf8'));
const settingsFile = () => (existsSync(join(dataDir, 'settings.json')) ? readFileSync(join(dataDir, 'settings.json'), 'utf8') : null);
const feedbackState = (key) => driver.run(`return document.querySelector('[data-feedback="${key}"]')?.dataset.feedbackState ?? null;`);
const feedbackText = (key) => driver.run(`return document.querySelector('[data-feedback="${key}"]')?.innerText.trim() ?? null;`);
const untilDone = (key) => waitFor(`the answer beside ${key}`, async () => (await feedbackState(key)) === 'done', 30000);

// The page draws itself anew on every change, so an element found a moment ago
// may be gone when the click arrives; find it again, a bounded number of times.
async function click(selector) {
  for (let attempt = 0; ; ++attempt) {
    try {
      return await driver.click(selector);
    } catch (error) {
      if (attempt >= 10 || !String(error.message).includes('stale element reference')) throw error;
      await new Promise((done) => setTimeout(done, 100));
    }
  }
}

const show = (hash) => showView(driver, hash);

async function screenshot(name) {
  if (!shotsDir) return;
  mkdirSync(shotsDir, { recursive: true });
  await paintSettled();
  writeFileSync(join(shotsDir, `${name}.png`), await driver.screenshot());
}

async function resize(width, height) {
  await driver.windowRect({ width, height });
  await waitFor(`a ${width}x${height} window`, () => driver.run(`return window.innerWidth === ${width} && window.innerHeight === ${height};`));
}

before(async () => {
  mkdirSync(tree, { recursive: true });
  for (let i = 0; i < 30; i++) writeFileSync(join(tree, fileName(i)), `content ${i}`);
  writeFileSync(join(tree, LONG_NAME), 'content 99');
  writeFileSync(join(tree, 'beta.txt'), 'beta');
  writeFileSync(join(tree, 'build.log'), 'left out');
  driver = await WindowDriver.start(env);
  await driver.open(statusWrapper, ['--automation']);
  await waitForPage(driver);
  await show('/events');
  await waitFor('the chain length', () => driver.run("return /^\\d+$/.test(document.querySelector('[data-chain-length]')?.textContent ?? '');"));
});

after(() => shutDown(driver, statusFile, home));

test('Settings lists the patterns in force and marks the inert controls; Verify Chain on Startup acts at once', async () => {
  await show('/settings');
  assert.deepEqual(await driver.run("return [...document.querySelectorAll('[data-exclude-pattern]')].map((e) => e.textContent);"), DEFAULT_PATTERNS);
  const inert = await driver.run(`return ['autoScan', 'realtimeMonitoring', 'strictMode', 'notificationsEnabled', 'alertOnViolation'].map((k) => {
      const b = document.querySelector('[data-toggle="' + k + '"]');
      return [k, b.disabled, getComputedStyle(b).opacity, document.querySelector('[data-inert-note="' + k + '"]')?.innerText ?? ''];
    });`);
  for (const [key, disabled, opacity, note] of inert) {
    assert.deepEqual([key, disabled, opacity], [key, true, '0.5']);
    assert.match(note, /^Not active in this version: /, key);
  }
  const others = await driver.run(`return [document.querySelector('#scan-interval').disabled,
      ...[...document.querySelectorAll('main button')].filter((b) => /^(Reset Baseline|Clear Events)$/.test(b.textContent.trim())).map((b) => b.disabled),
      ...['scanInterval', 'resetBaseline', 'clearEvents'].map((k) => document.querySelector('[data-inert-note="' + k + '"]')?.innerText ?? '')];`);
  assert.deepEqual(others.slice(0, 3), [true, true, true]);
  for (const note of others.slice(3)) assert.match(note, /^Not active in this version: /);

  const isOn = () => driver.run("return document.querySelector('[data-toggle=\"verifyChainOnStartup\"]').classList.contains('active');");
  assert.equal(await isOn(), true);
  const settingsBefore = settingsFile();
  await click('[data-toggle="verifyChainOnStartup"]');
  assert.equal(await isOn(), false, 'off at the first click');
  await click('[data-toggle="verifyChainOnStartup"]');
  assert.equal(await isOn(), true);
  assert.equal(await feedbackText('settings:toggle:verifyChainOnStartup'), 'On until the window is closed');
  assert.equal(settingsFile(), settingsBefore, 'a page-only switch writes no setting');
  // A click on a disabled switch moves nothing.
  await click('[data-toggle="strictMode"]');
  assert.equal(await driver.run("return document.querySelector('[data-toggle=\"strictMode\"]').classList.contains('active');"), false);
});

test('a folder added, scanned, changed in many files and scanned again, with an answer beside each button', async () => {
  await show('/files');
  await click('main button[data-action="add-path"]');
  await untilDone('files:add-path');
  assert.equal(await feedbackText('files:add-path'), `Added ${tree}`);
  assert.match(await driver.run("return document.querySelector('[data-exclusions-note]').innerText;"),
               /^Files matching the exclusion patterns \(\*\.tmp, \*\.log, \*\.bak, \.\.\.\) are not monitored\./);
  await show('/integrity');
  await click('main button[data-action="scan"]');
  await untilDone('integrity:scan');
  for (let i = 0; i < CHANGED; i++) writeFileSync(join(tree, fileName(i)), `changed ${i}`);
  writeFileSync(join(tree, LONG_NAME), 'changed 99');
  rmSync(join(tree, 'beta.txt'));
  await click('main button[data-action="scan"]');
  await waitFor('the changed rows', () => driver.run(`return document.querySelectorAll('tr[data-changed-file]').length === ${CHANGED + 2};`), 30000);
  // A scan that found changes answers with the alert's look, not a tick.
  assert.equal(await feedbackState('integrity:scan'), 'failed');
  assert.match(await feedbackText('integrity:scan'), /^Scan finished at .*: changes found$/);
  assert.equal(readData('protected_paths.json')[0].file_count, 31, 'build.log is left out');
});

async function shootViews(size) {
  for (const [name, hash, scroll] of [['settings', '/settings', '0'], ['settings-bottom', '/settings', 'main.scrollHeight'], ['protected-files', '/files', '0']]) {
    await show(hash);
    await driver.run(`const main = document.querySelector('main'); main.scrollTop = ${scroll};`);
    await screenshot(`controls-${name}-${size}`);
  }
}

// Clicks View Details of one row and reads where its panel lies and what it says.
async function openDetails(index) {
  await driver.run("document.querySelector('main').scrollTop = 0;");
  await click(`[data-action="view-details"][data-row="${index}"]`);
  // A deleted file's panel says it is gone without asking verify_file.
  await waitFor('the answer of verify_file', () => driver.run(
    "return !!document.querySelector('[data-file-details] [data-detail=\"actual\"], [data-file-details] [data-detail=\"error\"], [data-file-details] [data-detail=\"gone\"]');"));
  await paintSettled();
  return driver.run(`const el = document.querySelector('[data-file-details]');
    const box = el.getBoundingClientRect();
    const detail = (name) => el.querySelector('[data-detail="' + name + '"]')?.textContent.trim() ?? null;
    const rows = [...document.querySelectorAll('tr[data-changed-file]')];
    return { top: box.top, bottom: box.bottom, innerHeight: window.innerHeight,
      belowItsRow: el.closest('tr').previousElementSibling === rows[${index}],
      scan: el.querySelector('[data-detail-scan]').innerText, now: el.querySelector('[data-detail-now]').innerText,
      change: detail('change'), previous: detail('previous'), current: detail('current'),
      expected: detail('expected'), actual: detail('actual'), error: detail('error'), gone: detail('gone') };`);
}

// A modified file after the rescan: the scan's two hashes, and verify_file
// finding the new content recorded.
function assertModified(panel, name) {
  const i = Number(name.match(/\d+/)[0]);
  assert.deepEqual([panel.change, panel.previous, panel.current], ['modified', sha256(`content ${i}`), sha256(`changed ${i}`)]);
  assert.deepEqual([panel.expected, panel.actual], [sha256(`changed ${i}`), sha256(`changed ${i}`)]);
  assert.ok(panel.now.includes('Matches the changed content') && panel.now.includes('new baseline'), panel.now);
}

test('View Details on the last row opens in the viewport with the change found and the file now', async () => {
  const files = await driver.run("return [...document.querySelectorAll('tr[data-changed-file]')].map((tr) => tr.dataset.changedFile);");
  const last = files.length - 1;
  const panel = await openDetails(last);
  assert.ok(panel.top >= 0 && panel.bottom <= panel.innerHeight, JSON.stringify(panel));
  assert.ok(panel.belowItsRow);
  assert.ok(panel.scan.startsWith('Found by the scan') && panel.now.startsWith('Now on disk'), JSON.stringify(panel));
  const name = basename(files[last]);
  if (name === 'beta.txt') {
    assert.deepEqual([panel.change, panel.previous, panel.current, panel.error, panel.gone],
                     ['deleted', sha256('beta'), 'None: the file was deleted', null, 'The file is gone; the scan took it out of the baseline.']);
  } else {
    assertModified(panel, name);
  }
  // The lowest modified row too, so both kinds are seen at the bottom of the list.
  const kinds = await driver.run("return [...document.querySelectorAll('tr[data-changed-file] .badge')].map((b) => b.textContent);");
  const lowestModified = kinds.lastIndexOf('modified');
  const modified = await openDetails(lowestModified);
  assert.ok(modified.top >= 0 && modified.bottom <= modified.innerHeight && modified.belowItsRow, JSON.stringify(modified));
  assertModified(modified, basename(files[lowestModified]));
  await screenshot('controls-integrity-details-1280x800');
});

test('at 900x600 each changed row shows its whole file name with the full path as title', async () => {
  await resize(900, 600);
  try {
    const rows = await driver.run(`return [...document.querySelectorAll('tr[data-changed-file]')].map((tr) => {
        const name = tr.querySelector('[data-path-name]');
        const cell = tr.querySelector('[data-path-cell]');
        const box = tr.closest('.table-container');
        return { file: tr.dataset.changedFile, title: cell.title, text: cell.innerText.replace(/\\n/g, ''), name: name.textContent,
          nameScroll: name.scrollWidth, nameClient: name.clientWidth, nameRight: name.getBoundingClientRect().right,
          boxRight: box.getBoundingClientRect().right, boxScrolls: box.scrollWidth > box.clientWidth };
      });`);
    assert.equal(rows.length, CHANGED + 2);
    for (const row of rows) {
      const name = basename(row.file);
      assert.equal(row.title, row.file);
      assert.equal(row.name, name);
      assert.ok(row.text.endsWith(name) && row.text.length < row.file.length, row.text);
      assert.ok(row.nameScroll <= row.nameClient, `${name} is not clipped (${row.nameScroll} > ${row.nameClient})`);
      assert.ok(row.nameRight <= row.boxRight, `${name} lies inside the table`);
      assert.equal(row.boxScrolls, false);
    }
    const deleted = rows.findIndex((r) => basename(r.file) === 'beta.txt');
    const panel = await openDetails(deleted);
    assert.ok(panel.top >= 0 && panel.bottom <= panel.innerHeight && panel.belowItsRow, JSON.stringify(panel));
    assert.deepEqual([panel.change, panel.previous, panel.current, panel.error, panel.gone],
                     ['deleted', sha256('beta'), 'None: the file was deleted', null, 'The file is gone; the scan took it out of the baseline.']);
    await screenshot('controls-integrity-details-900x600');
    await shootViews('900x600');
  } finally {
    await resize(1280, 800);
  }
  await shootViews('1280x800');
});
