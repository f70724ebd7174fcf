import { test } from 'node:test';
import assert from 'node:assert/strict';
import { App, startPage } from '../../src/app.js';
import { BackendApi } from '../../src/api.js';
import { Store } from '../../src/store.js';

const NATIVE_SETTINGS = {
  auto_scan: true,
  scan_interval_minutes: 60,
  notify_on_change: true,
  notify_on_scan_complete: true,
  exclude_patterns: ['node_modules'],
  hash_algorithm: 'sha256',
  preserve_event_chain: true,
  max_event_history: 500,
};

// A bridge whose answers come from a table (a value, or a function of the
// arguments that may throw); every call is recorded.
function setup(answers = {}) {
  const calls = [];
  const invoke = async (cmd, args) => {
    calls.push([cmd, args]);
    const answer = answers[cmd];
    return typeof answer === 'function' ? answer(args) : answer ?? null;
  };
  const store = new Store();
  const app = new App(store, null, new BackendApi({ nativeBridge: { core: { invoke } } }));
  return { app, store, calls, names: () => calls.map((c) => c[0]) };
}

function quiet(t) {
  return {
    error: t.mock.method(console, 'error', () => {}),
    warn: t.mock.method(console, 'warn', () => {}),
    log: t.mock.method(console, 'log', () => {}),
  };
}

test('start-up fills the store from the initialize reply', async (t) => {
  const log = quiet(t);
  const paths = [{ id: 'a', path: '/data', file_count: 3, status: 'verified' }];
  const { app, store } = setup({
    initialize: { state: { protected_paths: paths, integrity_status: 'compromised', last_scan_time: null, settings: NATIVE_SETTINGS } },
  });
  await app.initializeApp();
  const s = store.getState();
  assert.deepEqual(
    [s.initialized, s.loading, s.protectedPaths, s.integrityStatus, s.lastScanTime],
    [true, false, paths, 'compromised', null],
  );
  assert.deepEqual(s.settings, {
    autoScan: true, scanInterval: 3600, notificationsEnabled: true, theme: 'dark', alertOnViolation: true,
  });
  assert.deepEqual(log.log.mock.calls.map((c) => c.arguments[0]), [
    '[Ostrivan Halvek] Initializing...',
    '[Ostrivan Halvek] Initialized successfully',
  ]);
});

test('start-up defaults for missing members', async (t) => {
  quiet(t);
  for (const state of [{}, { protected_paths: null, integrity_status: '' }]) {
    const { app, store } = setup({ initialize: { state } });
    await app.initializeApp();
    assert.deepEqual(store.getState().protectedPaths, []);
    assert.equal(store.getState().integrityStatus, 'unknown');
  }
});

test('a failed start-up leaves the initial state and only logs', async (t) => {
  const log = quiet(t);
  for (const answer of [() => { throw 'IO error: boom'; }, null]) {
    log.error.mock.resetCalls();
    const { app, store } = setup({ initialize: answer });
    await app.initializeApp();
    const s = store.getState();
    assert.deepEqual([s.loading, s.initialized, s.protectedPaths, s.integrityStatus], [false, false, [], 'unknown']);
    const own = log.error.mock.calls.find((c) => c.arguments[0] === '[Ostrivan Halvek] Initialization failed:');
    assert.ok(own, 'start-up failure is logged');
  }
});

test('a scan shows scanning, then the status derived from the results', async (t) => {
  quiet(t);
  const cases = [
    [[{ status: 'verified' }], 'verified'],
    [[{ status: 'verified' }, { status: 'compromised' }], 'compromised'],
    [[{ status: 'unknown' }], 'unknown'],
    [() => { throw 'Invalid operation: busy'; }, 'unknown'],
  ];
  for (const [answer, expected] of cases) {
    const { app, store, names } = setup({ scan_integrity: answer });
    const seen = [];
    store.subscribe((s) => seen.push(s.integrityStatus));
    const before = Date.now();
    await app.handleAction('scan');
    assert.deepEqual(seen, ['scanning', expected]);
    assert.deepEqual(names(), ['scan_integrity'], 'the directory list is not fetched again');
    if (typeof answer !== 'function') {
      assert.match(store.getState().lastScanTime, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      assert.ok(Date.parse(store.getState().lastScanTime) >= before - 1);
    } else {
      assert.equal(store.getState().lastScanTime, null);
    }
  }
});

test('adding a path', async (t) => {
  const log = quiet(t);
  const listed = [{ id: 'n', path: '/picked', file_count: 0, status: 'unknown' }];
  const cases = [
    ['cancelled dialog', null, ['select_directory'], []],
    ['empty answer', '', ['select_directory'], []],
    ['chosen folder', '/picked', ['select_directory', 'add_protected_path', 'get_protected_paths'], listed],
  ];
  for (const [name, picked, expectedCalls, expectedPaths] of cases) {
    const { app, store, calls, names } = setup({ select_directory: picked, get_protected_paths: listed });
    await app.handleAction('add-path');
    assert.deepEqual(names(), expectedCalls, name);
    assert.deepEqual(store.getState().protectedPaths, expectedPaths, name);
    if (picked) assert.deepEqual(calls[1][1], { path: '/picked' });
  }
  const { app, store } = setup({ select_directory: '/x', add_protected_path: () => { throw 'Invalid operation: Path already protected'; } });
  const before = store.getState();
  await app.addProtectedPath();
  assert.equal(store.getState(), before);
  assert.ok(log.error.mock.calls.some((c) => c.arguments[0] === 'Failed to add path:' && c.arguments[1] === 'Invalid operation: Path already protected'));
});

test('removing a path sends the id at once, then lists again', async (t) => {
  const log = quiet(t);
  const { app, store, calls } = setup({ get_protected_paths: [] });
  store.setState({ protectedPaths: [{ id: 'k' }] });
  await app.handleAction('remove-path', { action: 'remove-path', pathId: 'k' });
  assert.deepEqual(calls, [['remove_protected_path', { pathId: 'k' }], ['get_protected_paths', {}]]);
  assert.deepEqual(store.getState().protectedPaths, []);

  const failing = setup({ remove_protected_path: () => { throw 'Path not found'; } });
  await failing.app.removeProtectedPath('gone');
  assert.deepEqual(failing.names(), ['remove_protected_path']);
  assert.ok(log.error.mock.calls.some((c) => c.arguments[0] === 'Failed to remove path:'));
});

test('export and chain verification', async (t) => {
  const log = quiet(t);
  const { app, store, calls } = setup({ verify_event_chain: { valid: false, errors: ['x'] } });
  await app.handleAction('export-report');
  assert.deepEqual(calls.at(-1), ['export_report', { format: 'json' }]);
  await app.handleAction('verify-chain');
  assert.equal(store.getState().eventChainValid, false);

  const later = setup({ verify_event_chain: { valid: true } });
  later.store.setState({ eventChainValid: false });
  await later.app.verifyEventChain();
  assert.equal(later.store.getState().eventChainValid, true);

  const failing = setup({
    verify_event_chain: () => { throw 'Event chain error: unreadable'; },
    export_report: () => { throw 'IO error: denied'; },
  });
  failing.store.setState({ eventChainValid: false });
  await failing.app.verifyEventChain();
  await failing.app.exportReport();
  assert.equal(failing.store.getState().eventChainValid, false);
  const texts = log.error.mock.calls.map((c) => c.arguments[0]);
  assert.ok(texts.includes('Failed to verify event chain:'));
  assert.ok(texts.includes('Failed to export report:'));
});

test('actions no shell handler knows only warn', async (t) => {
  const log = quiet(t);
  for (const action of ['scan-path', 'view-tree', 'export-events']) {
    const { app, names } = setup();
    await app.handleAction(action, { action, pathId: '1' });
    assert.deepEqual(names(), []);
  }
  assert.deepEqual(log.warn.mock.calls.map((c) => c.arguments), [
    ['Unknown action:', 'scan-path'],
    ['Unknown action:', 'view-tree'],
    ['Unknown action:', 'export-events'],
  ]);
});

test('a toggle flips the key at once and sends all eight native keys', async (t) => {
  quiet(t);
  const { app, store, calls } = setup({ initialize: { state: { settings: NATIVE_SETTINGS } } });
  await app.initializeApp();
  calls.length = 0;
  app.handleToggle('autoScan');
  assert.equal(store.getState().settings.autoScan, false, 'the switch moves before the reply');
  app.handleToggle('strictMode');
  assert.equal(store.getState().settings.strictMode, true, 'an absent key becomes true');
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(calls.map((c) => c[0]), ['update_settings', 'update_settings']);
  assert.deepEqual(calls[1][1], { settings: { ...NATIVE_SETTINGS, auto_scan: false } });
});

test('a refused toggle keeps the new position and logs the error alone', async (t) => {
  const log = quiet(t);
  const { app, store } = setup({ update_settings: () => { throw 'invalid args `settings` for command `update_settings`: missing field `auto_scan`'; } });
  app.nativeSettings = { ...NATIVE_SETTINGS };
  app.handleToggle('verifyChainOnStartup');
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(store.getState().settings.verifyChainOnStartup, true);
  assert.deepEqual(log.error.mock.calls.at(-1).arguments, ['invalid args `settings` for command `update_settings`: missing field `auto_scan`']);
});

test('a toggle without a native record fetches it instead of inventing values', async (t) => {
  quiet(t);
  const { app, calls } = setup({ get_settings: NATIVE_SETTINGS });
  app.handleToggle('notificationsEnabled');
  await new Promise((resolve) => setTimeout(resolve, 5));
  assert.deepEqual(calls.map((c) => c[0]), ['get_settings', 'update_settings']);
  assert.deepEqual(calls[1][1].settings, { ...NATIVE_SETTINGS, notify_on_scan_complete: false });
});

test('a document without the root element stops start-up before any command', async (t) => {
  const log = quiet(t);
  const { calls } = setup();
  const store = new Store();
  const api = new BackendApi({ nativeBridge: { core: { invoke: async (c) => { calls.push(c); } } } });
  const result = await startPage({ getElementById: () => null }, { store, router: null, api });
  assert.equal(result, null);
  assert.deepEqual(calls, []);
  assert.deepEqual(log.error.mock.calls[0].arguments, ['[Ostrivan Halvek] App root element not found']);
});
