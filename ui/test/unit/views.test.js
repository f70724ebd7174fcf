import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Store } from '../../src/store.js';
import { App } from '../../src/app.js';
import { Sidebar } from '../../src/views/sidebar.js';
import { DashboardView } from '../../src/views/dashboard.js';
import { ProtectedFilesView } from '../../src/views/protected-files.js';
import { IntegrityCheckView } from '../../src/views/integrity-check.js';
import { EventLogView } from '../../src/views/event-log.js';
import { SettingsView } from '../../src/views/settings.js';

const VIEWS = { dashboard: DashboardView, files: ProtectedFilesView, integrity: IntegrityCheckView, events: EventLogView, settings: SettingsView };

function storeWith(partial) {
  const store = new Store();
  store.setState({ loading: false, ...partial });
  return store;
}

function page(partial) {
  const store = storeWith(partial);
  return new App(store, null, null).render();
}

const HOSTILE = {
  id: '"><x>',
  path: `<img src=x onerror=alert(1)>&'"`,
  status: '<b>',
  file_count: '<i>',
  last_scan: '<s>',
};

test('texts from native replies are escaped in every view, text and attributes alike', () => {
  for (const view of Object.keys(VIEWS)) {
    const html = page({ currentView: view, protectedPaths: [HOSTILE], lastScanTime: '<u>' });
    for (const raw of ['<img', '<b>', '<x>', '<i>', '<s>', '<u>']) assert.ok(!html.includes(raw), `${view} shows raw ${raw}`);
    assert.ok(!html.includes('undefined'), view);
  }
  const dashboard = page({ currentView: 'dashboard', protectedPaths: [HOSTILE] });
  assert.ok(dashboard.includes('title="&lt;img src=x onerror=alert(1)&gt;&amp;&#39;&quot;"'));
  assert.ok(dashboard.includes('data-path-id="&quot;&gt;&lt;x&gt;"'));
  assert.ok(dashboard.includes('>&lt;b&gt;</span>'));
  assert.ok(dashboard.includes('&lt;i&gt; files'));
  const files = page({ currentView: 'files', protectedPaths: [HOSTILE] });
  assert.ok(files.includes('&lt;i&gt; files monitored'));
  assert.equal(files.match(/data-path-id="&quot;&gt;&lt;x&gt;"/g).length, 3);
});

test('shortening happens before escaping, so an entity is never cut', () => {
  const path = 'C:\\' + '&'.repeat(60);
  const html = new DashboardView(storeWith({ protectedPaths: [{ id: '1', path, file_count: 1, status: 'verified' }] })).render();
  assert.ok(html.includes('C:\\' + '&amp;'.repeat(34) + '...'));
});

test('records without ids or counts show nothing and zero, never undefined', () => {
  const paths = [{ path: 'C:\\Projects\\MyApp', status: 'verified' }];
  for (const view of ['dashboard', 'files']) {
    const html = page({ currentView: view, protectedPaths: paths });
    assert.ok(!html.includes('undefined'), view);
    assert.ok(html.includes('data-path-id=""'), view);
  }
  const card = new ProtectedFilesView(storeWith({ protectedPaths: paths })).render();
  assert.ok(card.includes('0 files monitored'));
  assert.ok(card.includes('0 Bytes'));
  assert.ok(!card.includes('Last scanned: '));
});

test('status texts of the sidebar, dashboard and integrity view', () => {
  const cases = [
    ['verified', 'All Systems Secure', 'All Files Verified', 'Secure', 'All Files Verified'],
    ['compromised', 'Integrity Alert', 'Integrity Alert', 'Alert', 'Integrity Violations Detected'],
    ['scanning', 'Scanning...', 'Scanning...', 'Scanning', 'Scan in Progress'],
    ['unknown', 'Status Unknown', 'Status Unknown', 'Unknown', 'Run a Scan'],
    ['weird', 'Status Unknown', 'Status Unknown', 'Unknown', 'Run a Scan'],
  ];
  for (const [status, sidebar, card, stat, banner] of cases) {
    const store = storeWith({ integrityStatus: status });
    assert.ok(new Sidebar(store, null).render().includes(`>${sidebar}</span>`), status);
    const dash = new DashboardView(store).render();
    assert.ok(dash.includes(`<p class="font-semibold">${card}</p>`), status);
    assert.ok(dash.includes(`<p class="stat-value">${stat}</p>`), status);
    assert.ok(new IntegrityCheckView(store).render().includes(`>${banner}</h2>`), status);
  }
});

test('the integrity scan button is disabled only while scanning', () => {
  for (const status of ['verified', 'compromised', 'scanning', 'unknown']) {
    const html = new IntegrityCheckView(storeWith({ integrityStatus: status })).render();
    const button = html.match(/<button class="btn btn-primary[^>]*>/)[0];
    assert.equal(button.includes('disabled'), status === 'scanning', status);
    assert.equal(html.includes('Scanning...'), status === 'scanning');
    assert.equal(html.includes('Start Full Scan'), status !== 'scanning');
  }
  // The dashboard's loader keeps the classes it was given first, so it does not spin there.
  const dash = new DashboardView(storeWith({ integrityStatus: 'scanning' })).render();
  assert.ok(dash.includes('<svg class="w-8 h-8 text-ostrivan-info" xmlns'));
});

test('before any scan and with no directories', () => {
  const store = storeWith({});
  const dash = new DashboardView(store).render();
  for (const text of ['<p class="stat-value">0</p>', '<p class="stat-value">Never</p>', 'No protected paths configured']) {
    assert.ok(dash.includes(text), text);
  }
  assert.equal(dash.match(/data-action="add-path"/g).length, 3);
  assert.ok(!new Sidebar(store, null).render().includes('Last scan: '));
  const files = new ProtectedFilesView(store).render();
  assert.ok(files.includes('No Protected Paths'));
  assert.equal(files.match(/data-action="add-path"/g).length, 2);
  assert.ok(new Sidebar(storeWith({ lastScanTime: new Date().toISOString() }), null).render().includes('Last scan: '));
});

test('dashboard figures and path rows', () => {
  const long = 'C:\\Work\\Client\\Documents\\Reports\\Quarterly\\Archive';
  const store = storeWith({
    protectedPaths: [
      { id: '1', path: long, file_count: 10, status: 'unknown' },
      { id: '2', path: 'C:\\short', file_count: 5, status: 'compromised' },
    ],
  });
  const dash = new DashboardView(store).render();
  assert.ok(dash.includes('<p class="stat-value">15</p>'));
  assert.ok(dash.includes('>C:\\Work\\...\\Quarterly\\Archive</p>'));
  assert.ok(dash.includes('<span class="badge badge-info">unknown</span>'));
  assert.ok(dash.includes('<span class="badge badge-error">compromised</span>'));
  const files = new ProtectedFilesView(store).render();
  assert.ok(files.includes(`>${long}</h3>`), 'the card keeps 50 characters whole');
});

test('card badges fall back to verified for every other status', () => {
  const cases = [
    ['verified', 'badge-success', 'Verified'],
    ['modified', 'badge-warning', 'Modified'],
    ['compromised', 'badge-error', 'Compromised'],
    ['unknown', 'badge-success', 'Verified'],
    ['scanning', 'badge-success', 'Verified'],
  ];
  for (const [status, cls, label] of cases) {
    const html = new ProtectedFilesView(storeWith({ protectedPaths: [{ id: '1', path: '/p', status }] })).render();
    assert.match(html, new RegExp(`badge ${cls}[^"]*">\\s*<svg[^]*?</svg>\\s*${label}`), status);
  }
});

test('exactly the current view is marked active in the sidebar', () => {
  for (const view of ['dashboard', 'files', 'integrity', 'events', 'settings', 'other']) {
    const html = new Sidebar(storeWith({ currentView: view }), null).render();
    const active = [...html.matchAll(/data-navigate="([^"]*)" class="sidebar-item active"/g)].map((m) => m[1]);
    assert.deepEqual(active, view === 'other' ? [] : [{ dashboard: '/', files: '/files', integrity: '/integrity', events: '/events', settings: '/settings' }[view]]);
  }
});

test('chain status in the integrity and event log views', () => {
  for (const valid of [true, false]) {
    const store = storeWith({ eventChainValid: valid });
    const integrity = new IntegrityCheckView(store).render();
    const events = new EventLogView(store).render();
    assert.equal(integrity.includes('Chain intact - no tampering detected'), valid);
    assert.equal(integrity.includes('status-dot status-dot-error'), !valid);
    assert.equal(events.includes('Event Chain Verified'), valid);
    assert.equal(events.includes('Chain Integrity Alert'), !valid);
    assert.ok(events.includes('>247</p>'));
  }
});

test('event timeline', () => {
  const html = new EventLogView(storeWith({})).render();
  const labels = [...html.matchAll(/<span class="font-medium text-ostrivan-text-primary">([^<]*)<\/span>/g)].map((m) => m[1]);
  assert.deepEqual(labels, ['Scan Complete', 'File Modified', 'Path Added', 'Scan Complete', 'Baseline Created']);
  const ages = [...html.matchAll(/<span class="text-sm text-ostrivan-text-muted" title="[^"]*">([^<]*)<\/span>/g)].map((m) => m[1]);
  assert.deepEqual(ages, ['just now', '1 hour ago', '2 hours ago', '1 day ago', '2 days ago']);
  assert.deepEqual([...html.matchAll(/Event #(\d)/g)].map((m) => m[1]), ['1', '2', '3', '4', '5']);
  assert.equal(html.match(/opacity-30/g).length, 4, 'every event but the last has a line');
  assert.ok(html.includes('Protected path added: C:\\Projects\\MyApp'));
});

test('settings switches and the interval choice', () => {
  const on = (html, key) => new RegExp(`class="toggle active" data-toggle="${key}"`).test(html);
  const initial = new SettingsView(new Store()).render();
  assert.deepEqual(
    ['autoScan', 'realtimeMonitoring', 'strictMode', 'verifyChainOnStartup', 'notificationsEnabled', 'alertOnViolation'].map((k) => on(initial, k)),
    [true, false, false, true, true, true],
  );
  assert.ok(initial.includes('<option value="3600" selected>Every hour</option>'));
  const cases = [
    [{ verifyChainOnStartup: false, alertOnViolation: false, strictMode: 1, scanInterval: 1234 }, [false, false, true]],
    [{ verifyChainOnStartup: true, alertOnViolation: null, strictMode: 0, scanInterval: '3600' }, [true, true, false]],
  ];
  for (const [settings, [verify, alert, strict]] of cases) {
    const html = new SettingsView(storeWith({ settings })).render();
    assert.deepEqual([on(html, 'verifyChainOnStartup'), on(html, 'alertOnViolation'), on(html, 'strictMode')], [verify, alert, strict]);
    assert.ok(!html.includes(' selected'), 'no option matches exactly');
  }
});

test('inert controls carry nothing the shell binds', () => {
  const events = new EventLogView(storeWith({})).render();
  for (const label of ['All Events', 'Scans', 'Modifications', 'Alerts', 'Load More Events']) {
    const button = events.match(new RegExp(`<button[^>]*>${label}</button>`))[0];
    assert.ok(!/data-(action|toggle|navigate)/.test(button), label);
  }
  const settings = new SettingsView(new Store()).render();
  for (const label of ['Reset Baseline', 'Clear Events']) {
    const button = settings.match(new RegExp(`<button[^>]*>${label}</button>`))[0];
    assert.ok(!/data-/.test(button), label);
  }
  const integrity = new IntegrityCheckView(storeWith({})).render();
  assert.ok(/<button class="btn-icon text-ostrivan-accent" title="View Details">/.test(integrity));
});

test('the loading screen and the fallback view', () => {
  const store = new Store();
  const app = new App(store, null, null);
  assert.ok(app.render().includes('Initializing Ostrivan Halvek...'));
  store.setState({ loading: false, currentView: 'nope' });
  assert.ok(app.render().includes('>Dashboard</h1>'));
});
