// The built page in Chromium without a bridge: it runs on its samples, routes
// between the five views, warns about actions no handler knows, and has the
// look it is meant to have. Screenshots of every view land under build/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startPageServer } from '../support/static-server.js';
import { launchBrowser, recordConsole } from '../support/browser.js';
import { DIST_DIR, SHOTS_DIR } from '../support/paths.js';

let server;
let browser;

before(async () => {
  server = await startPageServer(DIST_DIR);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function openPage(hash = '', viewport = { width: 1280, height: 800 }) {
  const page = await browser.context.newPage();
  await page.setViewportSize(viewport);
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  const lines = recordConsole(page);
  await page.goto(server.url + hash);
  await page.waitForSelector('.sidebar');
  return { page, lines };
}

const text = (lines, type) => lines.filter((l) => l.type === type).map((l) => l.text);

test('without a bridge the page starts on its samples', async () => {
  const { page, lines } = await openPage();
  assert.equal(await page.evaluate(() => location.hash), '#/');
  assert.deepEqual(text(lines, 'log'), ['[Ostrivan Halvek] Initializing...', '[Ostrivan Halvek] Initialized successfully']);
  const warnings = text(lines, 'warning');
  assert.match(warnings[0], /^\[Ostrivan Halvek API\] Bridge invoke function is not available/);
  assert.ok(warnings.includes('[Ostrivan Halvek API] Mock call: initialize {}'), warnings.join('\n'));
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
  assert.deepEqual(text(lines, 'pageerror'), []);

  const rows = await page.locator('main p[title]').evaluateAll((els) => els.map((e) => [e.title, e.textContent]));
  assert.deepEqual(rows, [['C:\\Projects\\MyApp', 'C:\\Projects\\MyApp'], ['C:\\Config\\Sensitive', 'C:\\Config\\Sensitive']]);
  const stats = await page.locator('.stat-value').allTextContents();
  assert.deepEqual(stats, ['2', '179', 'just now', 'Secure']);
  assert.ok((await page.locator('.sidebar').textContent()).includes('All Systems Secure'));
  assert.ok((await page.locator('.sidebar').textContent()).includes('Last scan: '));
  await page.close();
});

test('every sidebar entry shows its view and marks only itself', async () => {
  const { page } = await openPage();
  const cases = [
    ['Protected Files', '#/files', 'Protected Files'],
    ['Integrity Check', '#/integrity', 'Integrity Check'],
    ['Event Log', '#/events', 'Event Log'],
    ['Settings', '#/settings', 'Settings'],
    ['Dashboard', '#/', 'Dashboard'],
  ];
  for (const [entry, hash, title] of cases) {
    await page.locator('.sidebar-item', { hasText: entry }).click();
    await page.waitForFunction((h) => location.hash === h, hash);
    assert.equal((await page.locator('main h1').first().textContent()).trim(), title);
    assert.deepEqual((await page.locator('.sidebar-item.active').allTextContents()).map((t) => t.trim()), [entry]);
  }
  await page.goBack();
  await page.waitForFunction(() => location.hash === '#/settings');
  assert.equal((await page.locator('main h1').first().textContent()).trim(), 'Settings');
  await page.close();
});

test('an unknown or empty route shows the dashboard and resets the address', async () => {
  for (const hash of ['#/nope', '#', '#/FILES']) {
    const { page } = await openPage(hash);
    await page.waitForFunction(() => location.hash === '#/');
    assert.equal((await page.locator('main h1').first().textContent()).trim(), 'Dashboard');
    await page.close();
  }
  const { page } = await openPage('#/settings');
  assert.equal((await page.locator('main h1').first().textContent()).trim(), 'Settings');
  await page.close();
});

test('in mock mode the controls act on the samples, and the inert ones send nothing', async () => {
  const { page, lines } = await openPage('#/files');
  const mockCalls = () => text(lines, 'warning').filter((w) => w.includes('Mock call:')).map((w) => w.replace(/^.*Mock call: (\w+).*$/, '$1'));
  // Start-up ends with the chain check and the first page of events.
  for (let i = 0; i < 100 && !mockCalls().includes('get_events'); i++) await page.waitForTimeout(20);
  const settled = mockCalls().length;
  await page.locator('button', { hasText: 'Scan Now' }).first().click();
  await page.waitForFunction(() => document.querySelector('main').innerText.includes('Scan Now'));
  await page.locator('button', { hasText: 'View Files' }).first().click();
  await page.locator('[data-file-tree] button', { hasText: 'src' }).click();
  await page.waitForSelector('[data-file-path$="main.js"]');
  await page.locator('.sidebar-item', { hasText: 'Event Log' }).click();
  await page.locator('button', { hasText: 'Export' }).click();
  await page.locator('button', { hasText: 'Scans' }).click();
  assert.equal(await page.locator('[data-event-id]').count(), 4);
  await page.locator('button', { hasText: 'All Events' }).click();
  // The sample alert lists its files.
  assert.equal(await page.locator('[data-alert-files] [data-alert-file]').count(), 4);
  await page.locator('input[placeholder="Search events..."]').pressSequentially('MyApp');
  assert.equal(await page.locator('[data-event-id]').count(), 2);
  assert.equal(await page.locator('input[placeholder="Search events..."]').inputValue(), 'MyApp', 'typing survives the re-renders');
  await page.locator('.sidebar-item', { hasText: 'Settings' }).click();
  // Not active in this version: disabled, so a click reaches nothing.
  assert.equal(await page.locator('button', { hasText: 'Reset Baseline' }).last().isDisabled(), true);
  assert.equal(await page.locator('button', { hasText: 'Clear Events' }).isDisabled(), true);
  await page.waitForTimeout(100);
  assert.deepEqual(mockCalls().slice(settled), ['scan_path', 'initialize', 'get_events', 'get_file_tree', 'initialize', 'get_events', 'export_report']);
  assert.deepEqual(text(lines, 'warning').filter((w) => w.startsWith('Unknown action:')), []);
  await page.close();
});

test('a change redraws only what changed: unchanged elements stay, a new view opens at its top', async () => {
  const { page } = await openPage('#/events', { width: 900, height: 600 });
  await page.waitForSelector('[data-event-id="mock-event-4"] [data-alert-files]');
  await page.evaluate(() => {
    window.__kept = {
      nav: document.querySelector('.sidebar-item'),
      alert: document.querySelector('[data-event-id="mock-event-4"]'),
      search: document.querySelector('input[data-input="event-search"]'),
    };
    // The root's own children are never replaced once the page is up.
    window.__rootSwaps = 0;
    new MutationObserver((records) => { window.__rootSwaps += records.length; }).observe(document.getElementById('app'), { childList: true });
  });
  await page.locator('button', { hasText: 'Alerts' }).click();
  await page.locator('input[data-input="event-search"]').pressSequentially('MyApp');
  const kept = await page.evaluate(() => ({
    nav: window.__kept.nav === document.querySelector('.sidebar-item'),
    alert: window.__kept.alert === document.querySelector('[data-event-id="mock-event-4"]'),
    search: window.__kept.search === document.activeElement,
    swaps: window.__rootSwaps,
  }));
  assert.deepEqual(kept, { nav: true, alert: true, search: true, swaps: 0 });

  await page.evaluate(() => { document.querySelector('main').scrollTop = 10000; });
  assert.ok(await page.evaluate(() => document.querySelector('main').scrollTop > 0));
  await page.locator('.sidebar-item', { hasText: 'Settings' }).click();
  await page.waitForFunction(() => document.querySelector('[data-region="view"]').dataset.view === 'settings');
  assert.equal(await page.evaluate(() => document.querySelector('main').scrollTop), 0, 'the title is in view');
  await page.close();
});

test('actions in mock mode', async () => {
  const { page, lines } = await openPage();
  for (let i = 0; i < 100 && !text(lines, 'warning').some((w) => w.includes('Mock call: get_events')); i++) await page.waitForTimeout(20);
  await page.locator('button', { hasText: 'Run Scan' }).click();
  await page.waitForFunction(() => document.querySelector('.sidebar').textContent.includes('All Systems Secure'));
  await page.locator('button[title="Add Path"]').click();
  await page.locator('.sidebar-item', { hasText: 'Settings' }).click();
  const startup = page.locator('[data-toggle="verifyChainOnStartup"]');
  assert.equal(await startup.getAttribute('class'), 'toggle active');
  await startup.click();
  assert.equal(await page.locator('[data-toggle="verifyChainOnStartup"]').getAttribute('class'), 'toggle', 'off at the first click');
  assert.equal(await page.locator('[data-toggle="strictMode"]').isDisabled(), true);
  assert.equal(await page.locator('#scan-interval').isDisabled(), true);
  await page.waitForTimeout(100);
  const calls = text(lines, 'warning').filter((w) => w.includes('Mock call:')).map((w) => w.replace(/^.*Mock call: (\w+).*$/, '$1'));
  assert.deepEqual(calls, [
    'initialize', 'verify_event_chain', 'initialize', 'get_events',
    'scan_integrity', 'initialize', 'get_events',
    'select_directory',
  ]);
  assert.deepEqual(text(lines, 'error'), []);
  await page.close();
});

test('the look: palette, sidebar, switches, grids and fonts', async () => {
  const { page } = await openPage('#/settings');
  const style = (selector, ...props) =>
    page.evaluate(([s, p]) => {
      const cs = getComputedStyle(document.querySelector(s));
      return p.map((name) => cs.getPropertyValue(name));
    }, [selector, props]);
  assert.deepEqual(await style('body', 'background-color', 'color'), ['rgb(10, 10, 15)', 'rgb(240, 240, 245)']);
  assert.match((await style('body', 'font-family'))[0], /^Inter, /);
  assert.deepEqual(await style('.sidebar', 'width', 'background-color'), ['256px', 'rgb(15, 15, 22)']);
  assert.deepEqual(await style('.sidebar-item.active', 'border-left-width', 'padding-left', 'margin-left', 'margin-right'), ['2px', '14px', '0px', '8px']);
  assert.deepEqual(await style('.sidebar-item:not(.active)', 'padding-left', 'margin-left'), ['16px', '8px']);
  assert.deepEqual(await style('.toggle:not(.active) .toggle-knob', 'transform'), ['matrix(1, 0, 0, 1, 4, 0)']);
  assert.deepEqual(await style('.toggle.active .toggle-knob', 'transform'), ['matrix(1, 0, 0, 1, 24, 0)']);
  assert.deepEqual(await style('.toggle', 'width', 'height'), ['44px', '24px']);
  const probe = await page.evaluate(() => {
    const span = document.createElement('span');
    document.body.append(span);
    const read = (cls, prop) => {
      span.className = cls;
      return getComputedStyle(span).getPropertyValue(prop);
    };
    const values = [read('text-ostrivan-info', 'color'), read('text-ostrivan-accent', 'color'), read('font-mono', 'font-family')];
    span.remove();
    return values;
  });
  assert.deepEqual(probe, ['rgb(99, 102, 241)', 'rgb(99, 102, 241)', '"JetBrains Mono", Consolas, monospace']);
  // The page loads no fonts of its own, so both families must resolve to
  // installed fonts: text set in them measures differently from text in a
  // family that exists nowhere (which falls back to the default font).
  const widths = await page.evaluate(() => {
    const ctx = document.createElement('canvas').getContext('2d');
    const width = (font) => {
      ctx.font = font;
      return ctx.measureText('Integrity 0123456789 WMiil').width;
    };
    const missing = width('16px NoSuchFamilyAnywhere');
    return { inter: width('16px Inter') !== missing, mono: width('16px "JetBrains Mono"') !== missing };
  });
  assert.deepEqual(widths, { inter: true, mono: true });
  await page.close();

  for (const [viewport, columns] of [[{ width: 1280, height: 800 }, 4], [{ width: 900, height: 600 }, 2]]) {
    const { page: dash } = await openPage('#/', viewport);
    const count = await dash.evaluate(() => getComputedStyle(document.querySelector('.stat-card').parentElement).gridTemplateColumns.split(' ').length);
    assert.equal(count, columns, `${viewport.width} wide`);
    await dash.close();
  }
});

test('screenshots of the five views and of the dashboard at the minimum size', async () => {
  fs.mkdirSync(SHOTS_DIR, { recursive: true });
  const shots = [
    ['dashboard-1280x800.png', '#/', { width: 1280, height: 800 }],
    ['files-1280x800.png', '#/files', { width: 1280, height: 800 }],
    ['integrity-1280x800.png', '#/integrity', { width: 1280, height: 800 }],
    ['events-1280x800.png', '#/events', { width: 1280, height: 800 }],
    ['settings-1280x800.png', '#/settings', { width: 1280, height: 800 }],
    ['dashboard-900x600.png', '#/', { width: 900, height: 600 }],
  ];
  for (const [name, hash, viewport] of shots) {
    const page = await browser.context.newPage();
    await page.clock.setFixedTime(new Date('2026-03-01T12:00:00Z'));
    await page.setViewportSize(viewport);
    await page.goto(server.url + hash);
    await page.waitForSelector('.sidebar');
    const file = path.join(SHOTS_DIR, name);
    await page.screenshot({ path: file, animations: 'disabled' });
    assert.ok(fs.statSync(file).size > 10000, name);
    await page.close();
  }
});
