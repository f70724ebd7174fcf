// The page's controls against the real commands: View Details on the last row
// of a long Modified Files list opens in view with the scan's change beside
// verify_file's answer; at 900x600 every changed row keeps its file name; the
// exclusion patterns in force are listed; controls with no effect are disabled
// and say so; every command button reports beside itself.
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

const DEFAULT_PATTERNS = ['*.tmp', '*.log', '*.bak', 'node_modules', '.git', '__pycache__', '*.pyc'];
const CHANGED = 24;

let server;
let browser;
let page;
let lines;
let tree;

const sha256 = (text) => createHash('sha256').update(text).digest('hex');
const fileName = (i) => `file-${String(i).padStart(2, '0')}.txt`;
// A name wider than the path column of the smallest window: it must wrap, not be cut.
const LONG_NAME = 'quarterly-financial-statement-final-version-99.html';
const settled = () => bridgeSettled(page);
const go = async (entry) => {
  await page.locator('.sidebar-item', { hasText: entry }).click();
  await page.waitForFunction((e) => document.querySelector('.sidebar-item.active')?.textContent.includes(e), entry);
};
// verify_file's refusal of a deleted file is the answer View Details shows,
// not an error of the page: it must not reach the console as one.
const ownErrors = () => lines.filter((l) => (l.type === 'error' && !l.text.startsWith('Failed to load resource')) || l.type === 'pageerror');
const feedback = (key) => page.locator(`[data-feedback="${key}"]`);

before(async () => {
  if (skip) return;
  server = await startCommandServer({ binary: SERVER_BINARY, dist: DIST_DIR, config: SERVER_CONFIG });
  // Deep enough that a changed path cannot be shown whole in the smallest window.
  tree = path.join(server.root, 'projects', 'customer-portal', 'release-candidate', 'tree');
  fs.mkdirSync(tree, { recursive: true });
  for (let i = 0; i < 30; i++) fs.writeFileSync(path.join(tree, fileName(i)), `content ${i}`);
  fs.writeFileSync(path.join(tree, LONG_NAME), 'content 99');
  fs.writeFileSync(path.join(tree, 'beta.txt'), 'beta');
  fs.writeFileSync(path.join(tree, 'build.log'), 'left out');
  browser = await launchBrowser();
  ({ page, lines } = await openBridgedPage(browser.context, server.url));
  await settled();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

test('Settings lists the exclusion patterns in force; Protected Files says their files are not monitored', { skip }, async () => {
  await go('Settings');
  assert.deepEqual(await page.locator('[data-exclude-pattern]').allTextContents(), DEFAULT_PATTERNS);
  await go('Protected Files');
  const note = await page.locator('[data-exclusions-note]').innerText();
  assert.match(note, /^Files matching the exclusion patterns \(\*\.tmp, \*\.log, \*\.bak, \.\.\.\) are not monitored\./);
  await page.locator('[data-exclusions-note] a').click();
  await page.waitForFunction(() => location.hash === '#/settings');
});

test('controls with no effect are disabled and say so; Verify Chain on Startup acts on the first click', { skip }, async () => {
  await go('Settings');
  for (const key of ['autoScan', 'realtimeMonitoring', 'strictMode', 'notificationsEnabled', 'alertOnViolation']) {
    assert.equal(await page.locator(`[data-toggle="${key}"]`).isDisabled(), true, key);
    assert.match(await page.locator(`[data-inert-note="${key}"]`).innerText(), /^Not active in this version: /, key);
  }
  assert.equal(await page.locator('#scan-interval').isDisabled(), true);
  assert.match(await page.locator('[data-inert-note="scanInterval"]').innerText(), /^Not active in this version: /);
  for (const [label, key] of [['Reset Baseline', 'resetBaseline'], ['Clear Events', 'clearEvents']]) {
    assert.equal(await page.locator('main button', { hasText: label }).last().isDisabled(), true, label);
    assert.match(await page.locator(`[data-inert-note="${key}"]`).innerText(), /^Not active in this version: /, label);
  }
  // A disabled control looks it: half its opacity and the not-allowed cursor.
  assert.deepEqual(await page.locator('[data-toggle="strictMode"]').evaluate((el) => [getComputedStyle(el).opacity, getComputedStyle(el).cursor]), ['0.5', 'not-allowed']);

  const startup = page.locator('[data-toggle="verifyChainOnStartup"]');
  assert.equal(await startup.isDisabled(), false);
  assert.match(await startup.getAttribute('class'), /\bactive\b/);
  await startup.click();
  assert.doesNotMatch(await page.locator('[data-toggle="verifyChainOnStartup"]').getAttribute('class'), /\bactive\b/, 'off at the first click');
  await page.locator('[data-toggle="verifyChainOnStartup"]').click();
  assert.match(await page.locator('[data-toggle="verifyChainOnStartup"]').getAttribute('class'), /\bactive\b/);
  assert.equal(await feedback('settings:toggle:verifyChainOnStartup').innerText(), 'On until the window is closed');
});

test('Add Path and both scans report beside their buttons', { skip }, async () => {
  await server.setDialogs({ folder: tree });
  await go('Protected Files');
  await page.locator('main button', { hasText: 'Add Path' }).first().click();
  await page.waitForFunction(() => document.querySelector('[data-feedback="files:add-path"]')?.dataset.feedbackState === 'done');
  assert.equal(await feedback('files:add-path').innerText(), `Added ${tree}`);
  await settled();
  await go('Integrity Check');
  await page.locator('main button', { hasText: 'Start Full Scan' }).click();
  await page.waitForFunction(() => document.querySelector('[data-feedback="integrity:scan"]')?.dataset.feedbackState === 'done');
  assert.match(await feedback('integrity:scan').innerText(), /^Scan finished at \d\d?:\d\d(?: [AP]M)?/);
  await settled();

  for (let i = 0; i < CHANGED; i++) fs.writeFileSync(path.join(tree, fileName(i)), `changed ${i}`);
  fs.writeFileSync(path.join(tree, LONG_NAME), 'changed 99');
  fs.rmSync(path.join(tree, 'beta.txt'));
  await page.locator('main button', { hasText: 'Start Full Scan' }).click();
  await page.waitForFunction((n) => document.querySelectorAll('tr[data-changed-file]').length === n, CHANGED + 2);
  await settled();

  await page.locator('main button', { hasText: 'Verify Event Chain' }).click();
  await page.waitForFunction(() => document.querySelector('[data-feedback="integrity:verify-chain"]')?.dataset.feedbackState === 'done');
  assert.match(await feedback('integrity:verify-chain').innerText(), /^Chain verified at \d\d?:\d\d(?: [AP]M)?: \d+ events intact$/);
  await settled();
});

// The panel of the row's View Details, and where it lies in the window.
async function openDetails(row) {
  await row.locator('[data-action="view-details"]').click();
  await page.waitForSelector('[data-file-details] [data-detail="actual"], [data-file-details] [data-detail="error"], [data-file-details] [data-detail="gone"]');
  await settled();
  // Playwright scrolls the button into view before it clicks; the panel must follow by itself.
  return page.locator('[data-file-details]').evaluate((el) => {
    const box = el.getBoundingClientRect();
    const detail = (name) => el.querySelector(`[data-detail="${name}"]`)?.textContent.trim() ?? null;
    return {
      top: box.top, bottom: box.bottom, innerHeight: window.innerHeight,
      scan: el.querySelector('[data-detail-scan]').innerText, now: el.querySelector('[data-detail-now]').innerText,
      change: detail('change'), previous: detail('previous'), current: detail('current'),
      expected: detail('expected'), actual: detail('actual'), error: detail('error'), gone: detail('gone'),
      belowItsRow: el.closest('tr').previousElementSibling === document.querySelectorAll('tr[data-changed-file]')[window.__lastRow],
    };
  });
}

function assertModified(panel, file) {
  const i = Number(path.basename(file).match(/\d+/)[0]);
  assert.deepEqual([panel.change, panel.previous, panel.current], ['modified', sha256(`content ${i}`), sha256(`changed ${i}`)]);
  assert.deepEqual([panel.expected, panel.actual], [sha256(`changed ${i}`), sha256(`changed ${i}`)]);
  assert.ok(panel.now.includes('Matches the changed content') && panel.now.includes('new baseline'), panel.now);
}

test('View Details on the last row of a long list opens in view with the change found and the file now', { skip }, async () => {
  const rows = page.locator('tr[data-changed-file]');
  const count = await rows.count();
  const files = await rows.evaluateAll((els) => els.map((tr) => tr.dataset.changedFile));
  const last = count - 1;
  const lastFile = files[last];
  assert.deepEqual(files, [...files].sort(), 'in path order');
  const before = await rows.nth(last).evaluate((tr) => tr.getBoundingClientRect().top);
  assert.ok(before > (await page.evaluate(() => window.innerHeight)), 'the last row starts below the window');

  await page.evaluate((i) => { window.__lastRow = i; }, last);
  const panel = await openDetails(rows.nth(last));
  assert.ok(panel.top >= 0 && panel.bottom <= panel.innerHeight, JSON.stringify(panel));
  assert.ok(panel.belowItsRow, 'the panel opens right below its row');
  assert.ok(panel.scan.startsWith('Found by the scan') && panel.now.startsWith('Now on disk'));

  if (path.basename(lastFile) === 'beta.txt') {
    assert.deepEqual([panel.change, panel.previous, panel.current], ['deleted', sha256('beta'), 'None: the file was deleted']);
    // Deleted from a protected folder: said as such, never "not in any protected path".
    assert.equal(panel.error, null);
    assert.equal(panel.gone, 'The file is gone; the scan took it out of the baseline.');
  } else {
    assertModified(panel, lastFile);
  }
  // The lowest modified row as well, so both kinds are seen at the bottom of the list.
  const kinds = await rows.evaluateAll((els) => els.map((tr) => tr.querySelector('.badge').textContent));
  const lowestModified = kinds.lastIndexOf('modified');
  await page.evaluate((i) => { window.__lastRow = i; }, lowestModified);
  const modified = await openDetails(rows.nth(lowestModified));
  assert.ok(modified.top >= 0 && modified.bottom <= modified.innerHeight && modified.belowItsRow, JSON.stringify(modified));
  assertModified(modified, files[lowestModified]);
  const asked = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'verify_file').map((c) => c.args.filePath));
  assert.deepEqual(asked, [lastFile, files[lowestModified]]);

  // The deleted file: verify_file's refusal is the "Now on disk" answer.
  const deleted = files.indexOf(path.join(tree, 'beta.txt'));
  await page.evaluate((i) => { window.__lastRow = i; }, deleted);
  const gone = await openDetails(rows.nth(deleted));
  assert.deepEqual([gone.change, gone.previous, gone.current, gone.error, gone.gone],
                   ['deleted', sha256('beta'), 'None: the file was deleted', null, 'The file is gone; the scan took it out of the baseline.']);
  assert.ok(gone.top >= 0 && gone.bottom <= gone.innerHeight && gone.belowItsRow, JSON.stringify(gone));
  await page.locator('[data-file-details] [data-action="close-details"]').click();
  assert.equal(await page.locator('[data-file-details]').count(), 0);
  assert.deepEqual(ownErrors(), []);
});

test('at 900x600 every changed row shows its whole file name, with the full path as its title', { skip }, async () => {
  await page.setViewportSize({ width: 900, height: 600 });
  try {
    await page.waitForFunction(() => window.innerWidth === 900);
    const rows = await page.locator('tr[data-changed-file]').evaluateAll((els) => els.map((tr) => {
      const name = tr.querySelector('[data-path-name]');
      const cell = tr.querySelector('[data-path-cell]');
      const container = tr.closest('.table-container').getBoundingClientRect();
      return {
        file: tr.dataset.changedFile, title: cell.title, text: cell.innerText.replace(/\n/g, ''), name: name.textContent,
        clipped: name.scrollWidth > name.clientWidth, nameRight: name.getBoundingClientRect().right, containerRight: container.right,
        scrolls: tr.closest('.table-container').scrollWidth > tr.closest('.table-container').clientWidth,
      };
    }));
    assert.equal(rows.length, CHANGED + 2);
    for (const row of rows) {
      const base = path.basename(row.file);
      assert.equal(row.title, row.file);
      assert.equal(row.name, base);
      assert.ok(row.text.endsWith(base), row.text);
      assert.ok(row.text.length < row.file.length, 'the folder part is shortened');
      assert.equal(row.clipped, false, base);
      assert.ok(row.nameRight <= row.containerRight, `${base} inside the table`);
      assert.equal(row.scrolls, false, 'the table fits without scrolling sideways');
    }
  } finally {
    await page.setViewportSize({ width: 1280, height: 800 });
  }
});

test('Scan Now, Remove, Export and the Dashboard\'s Verify Event Chain report beside their buttons', { skip }, async () => {
  const id = JSON.parse(fs.readFileSync(path.join(server.dataDir, 'protected_paths.json'), 'utf8'))[0].id;
  await go('Protected Files');
  await page.locator('main button', { hasText: 'Scan Now' }).click();
  await page.waitForFunction((k) => document.querySelector(`[data-feedback="${k}"]`)?.dataset.feedbackState === 'done', `files:scan-path:${id}`);
  assert.match(await feedback(`files:scan-path:${id}`).innerText(), /^Scan finished at \d\d?:\d\d(?: [AP]M)?: verified$/);
  await settled();

  await go('Dashboard');
  await page.locator('main button', { hasText: 'Verify Event Chain' }).click();
  await page.waitForFunction(() => document.querySelector('[data-feedback="dashboard:quick-verify-chain"]')?.dataset.feedbackState === 'done');
  await settled();
  await server.setDialogs({ save: path.join(server.root, 'report.json') });
  await page.locator('main button', { hasText: 'Export Report' }).click();
  await page.waitForFunction(() => document.querySelector('[data-feedback="dashboard:quick-export-report"]')?.dataset.feedbackState === 'done');
  await settled();
  await page.locator('main button[title="Remove"]').click();
  await page.waitForFunction(() => document.querySelector('[data-feedback="dashboard:remove-path"]')?.dataset.feedbackState === 'done');
  assert.equal(await feedback('dashboard:remove-path').innerText(), `Removed ${tree}`);
  await settled();
  assert.deepEqual(ownErrors(), []);
});
