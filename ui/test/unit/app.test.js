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
// The page reads its state again through initialize after every command: a
// table that answers only get_protected_paths answers initialize with those
// records.
function setup(answers = {}) {
  if (!('initialize' in answers) && 'get_protected_paths' in answers) {
    const listed = answers.get_protected_paths;
    answers = { ...answers, initialize: (args) => ({ state: { protected_paths: typeof listed === 'function' ? listed(args) : listed } }) };
  }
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

test('a failed start-up shows its text, still lists the directories, and retries', async (t) => {
  const log = quiet(t);
  const listed = [{ id: 'a', path: '/data', file_count: 2, status: 'compromised' }];
  for (const [answer, text] of [[() => { throw 'Serialization error: expected value at line 1 column 1'; }, 'Serialization error: expected value at line 1 column 1'], [null, null]]) {
    log.error.mock.resetCalls();
    const { app, store, names } = setup({ initialize: answer, get_protected_paths: listed });
    await app.initializeApp();
    const s = store.getState();
    assert.deepEqual([s.loading, s.initialized, s.protectedPaths, s.integrityStatus], [false, false, listed, 'unknown']);
    assert.deepEqual(names(), ['initialize', 'initialize', 'get_protected_paths']);
    if (text) assert.equal(s.initError, text);
    else assert.match(s.initError, /./);
    assert.ok(log.error.mock.calls.find((c) => c.arguments[0] === '[Ostrivan Halvek] Initialization failed:'));
    assert.match(app.render(), /data-action="retry-initialize"/);
  }

  let fail = true;
  const { app, store, names } = setup({
    initialize: () => {
      if (fail) throw 'IO error: Permission denied';
      return { state: { protected_paths: listed, settings: NATIVE_SETTINGS } };
    },
    get_protected_paths: listed,
    verify_event_chain: { valid: true },
    get_events: { events: [], total: 9 },
  });
  await app.initializeApp();
  fail = false;
  await app.handleAction('retry-initialize');
  assert.equal(store.getState().initError, null);
  assert.deepEqual(names().slice(3), ['initialize', 'verify_event_chain', 'initialize', 'get_events']);
  assert.equal(store.getState().chainStatus, 'valid');
});

test('the chain counts as verified only after a verification in this session', async (t) => {
  quiet(t);
  const cases = [
    // initialize's flag, the switch, the verification's answer, the states seen, the calls after initialize
    [true, undefined, { valid: true }, ['unverified', 'verifying', 'valid'], ['verify_event_chain', 'initialize', 'get_events']],
    [true, undefined, { valid: false }, ['unverified', 'verifying', 'invalid'], ['verify_event_chain', 'initialize', 'get_events']],
    [false, undefined, { valid: true }, ['invalid', 'verifying', 'valid'], ['verify_event_chain', 'initialize', 'get_events']],
    [true, undefined, () => { throw 'IO error: unreadable'; }, ['unverified', 'verifying', 'unverified'], ['verify_event_chain', 'initialize', 'get_events']],
    [true, false, { valid: true }, ['unverified'], ['get_events']],
    [false, false, { valid: true }, ['invalid'], ['get_events']],
  ];
  for (const [flag, startupSwitch, answer, states, after] of cases) {
    const { app, store, names } = setup({
      initialize: { state: { event_chain_valid: flag, settings: NATIVE_SETTINGS } },
      verify_event_chain: answer,
      get_events: { events: [], total: 8 },
    });
    if (startupSwitch !== undefined) store.setState({ settings: { ...store.getState().settings, verifyChainOnStartup: startupSwitch } });
    await app.initializeApp();
    const seen = [store.getState().chainStatus];
    store.subscribe((s) => { if (s.chainStatus !== seen.at(-1)) seen.push(s.chainStatus); });
    await app.afterInitialize();
    assert.deepEqual(seen, states, JSON.stringify([flag, startupSwitch]));
    assert.deepEqual(names().slice(1), after);
    assert.equal(store.getState().eventsTotal, 8, 'the chain length is the native total');
  }
});

test('a scan shows scanning, then the status and results, and lists again', async (t) => {
  const log = quiet(t);
  const results = (statuses) => statuses.map((status, i) => ({ path_id: String(i), status, total_files: 1, changed_files: [] }));
  const cases = [
    [results(['verified']), 'verified'],
    [results(['verified', 'compromised']), 'compromised'],
    [results(['unknown']), 'unknown'],
    [() => { throw 'Invalid operation: busy'; }, 'unknown'],
  ];
  const listed = [{ id: '0', path: '/d', file_count: 1, status: 'verified' }];
  for (const [answer, expected] of cases) {
    const { app, store, names } = setup({ scan_integrity: answer, get_protected_paths: listed, get_events: { events: [], total: 3 } });
    const seen = [];
    store.subscribe((s) => { if (s.integrityStatus !== seen.at(-1)) seen.push(s.integrityStatus); });
    const before = Date.now();
    await app.handleAction('scan');
    assert.deepEqual(seen, ['scanning', expected]);
    assert.deepEqual(names(), ['scan_integrity', 'initialize', 'get_events']);
    assert.deepEqual(store.getState().protectedPaths, listed, 'the records are fetched again');
    if (typeof answer !== 'function') {
      assert.match(store.getState().lastScanTime, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      assert.ok(Date.parse(store.getState().lastScanTime) >= before - 1);
      assert.deepEqual(store.getState().scanResults, answer);
      assert.equal(store.getState().notice, null);
    } else {
      assert.equal(store.getState().lastScanTime, null);
      // Said once, beside the button that started the scan.
      assert.equal(store.getState().feedback['dashboard:scan'].text, 'Scan failed: Invalid operation: busy');
      assert.equal(store.getState().notice, null);
      assert.ok(log.error.mock.calls.some((c) => c.arguments[0] === 'Scan failed:'));
    }
  }
});

test('Scan Now scans one directory, keeps the other results, and lists again', async (t) => {
  quiet(t);
  const fresh = { path_id: 'b', status: 'compromised', modified_files: 1, changed_files: [] };
  const { app, store, calls } = setup({ scan_path: fresh, get_protected_paths: [] });
  const other = { path_id: 'a', status: 'verified' };
  store.setState({ scanResults: [other, { path_id: 'b', status: 'verified' }] });
  const seen = [];
  store.subscribe((s) => seen.push(s.scanningPathIds));
  await app.handleAction('scan-path', { pathId: 'b' });
  assert.deepEqual(calls, [['scan_path', { pathId: 'b' }], ['initialize', {}], ['get_events', { limit: 50 }]]);
  assert.deepEqual(store.getState().scanResults, [other, fresh]);
  assert.deepEqual(seen[0], ['b'], 'the card shows it scanning');
  assert.deepEqual(store.getState().scanningPathIds, []);
  assert.equal(store.getState().integrityStatus, 'unknown', 'one directory sets no overall status');
});

test('adding a path', async (t) => {
  const log = quiet(t);
  const listed = [{ id: 'n', path: '/picked', file_count: 0, status: 'unknown' }];
  const cases = [
    ['cancelled dialog', null, ['select_directory'], []],
    ['empty answer', '', ['select_directory'], []],
    ['chosen folder', '/picked', ['select_directory', 'add_protected_path', 'initialize', 'get_events'], listed],
  ];
  for (const [name, picked, expectedCalls, expectedPaths] of cases) {
    const { app, store, calls, names } = setup({ select_directory: picked, get_protected_paths: listed });
    await app.handleAction('add-path');
    assert.deepEqual(names(), expectedCalls, name);
    assert.deepEqual(store.getState().protectedPaths, expectedPaths, name);
    if (picked) assert.deepEqual(calls[1][1], { path: '/picked' });
  }
  // A refusal is the answer to the click: said once, beside the button, and
  // no error of the page in the console.
  const refusal = 'Invalid operation: Path already protected';
  const { app, store } = setup({ select_directory: '/x', add_protected_path: () => { throw refusal; }, get_protected_paths: listed });
  store.setState({ loading: false });
  log.error.mock.resetCalls();
  await app.handleAction('add-path');
  assert.equal(store.getState().notice, null);
  assert.equal(store.getState().feedback['dashboard:add-path'].text, `Could not add the path: ${refusal}`);
  assert.deepEqual(store.getState().protectedPaths, listed, 'listed again: the directory may stand');
  assert.equal(log.error.mock.calls.length, 0);
  assert.ok(log.warn.mock.calls.some((c) => c.arguments[0] === '[Ostrivan Halvek API] Command refused: add_protected_path' && c.arguments[1] === refusal));
  assert.equal(app.render().split(refusal).length - 1, 1, 'the text is shown once');
  // Without a control to answer beside, the notice says it.
  await app.addProtectedPath();
  assert.equal(store.getState().notice.text, `Could not add the path: ${refusal}`);
});

test('a later scan of a folder replaces what an earlier one said beside its Scan Now', async (t) => {
  quiet(t);
  const record = { id: 'a', path: '/d', file_count: 8, status: 'verified', last_scan: null };
  const first = { path_id: 'a', path: '/d', status: 'verified', total_files: 8, verified_files: 0, modified_files: 0, new_files: 8, deleted_files: 0, errors: [], changed_files: [] };
  const later = { ...first, status: 'compromised', verified_files: 7, new_files: 0, modified_files: 1, changed_files: [{ path: 'x', change: 'modified', previous_hash: 'p', current_hash: 'c' }] };
  // The facts say the folder's first scan recorded its baseline only.
  const facts = { folders: [{ id: 'a', path: '/d', status: 'verified', status_at: '2026-03-01T10:00:00Z', file_count: 8, first_scan_only: true, baseline: 'intact', failed_scan: null, compromise: null }] };
  const { app, store } = setup({
    scan_path: first, scan_integrity: [later], initialize: { state: { protected_paths: [record] }, facts }, get_events: { events: [], total: 0 },
  });
  store.setState({ loading: false, currentView: 'files', protectedPaths: [record] });
  await app.handleAction('scan-path', { pathId: 'a' });
  assert.match(store.getState().feedback['files:scan-path:a'].text, /baseline recorded, 8 files/);
  store.setState({ currentView: 'integrity' });
  await app.handleAction('scan');
  assert.equal(store.getState().feedback['files:scan-path:a'], undefined);
  assert.equal(store.getState().feedback['integrity:scan'].state, 'failed');
});

test('removing a path sends the id at once, then lists again', async (t) => {
  const log = quiet(t);
  const { app, store, calls } = setup({ get_protected_paths: [] });
  store.setState({ protectedPaths: [{ id: 'k' }], fileTree: { pathId: 'k' }, scanResults: [{ path_id: 'k' }, { path_id: 'j' }] });
  await app.handleAction('remove-path', { action: 'remove-path', pathId: 'k' });
  assert.deepEqual(calls.slice(0, 2), [['remove_protected_path', { pathId: 'k' }], ['initialize', {}]]);
  assert.deepEqual(store.getState().protectedPaths, []);
  assert.equal(store.getState().fileTree, null);
  assert.deepEqual(store.getState().scanResults, [{ path_id: 'j' }]);

  const failing = setup({ remove_protected_path: () => { throw 'Path not found: gone'; } });
  await failing.app.removeProtectedPath('gone');
  assert.equal(failing.names()[0], 'remove_protected_path');
  assert.equal(failing.store.getState().notice.text, 'Could not remove the path: Path not found: gone');
  assert.ok(log.error.mock.calls.some((c) => c.arguments[0] === 'Failed to remove path:'));
});

test('both export buttons run the report export; failures are shown', async (t) => {
  const log = quiet(t);
  for (const action of ['export-report', 'export-events']) {
    const { app, calls } = setup();
    await app.handleAction(action);
    assert.deepEqual(calls, [['export_report', { format: 'json' }]], action);
  }
  const failing = setup({ export_report: () => { throw 'IO error: denied'; } });
  await failing.app.exportReport();
  assert.equal(failing.store.getState().notice.text, 'Export failed: IO error: denied');
  assert.ok(log.error.mock.calls.some((c) => c.arguments[0] === 'Failed to export report:'));
  await failing.app.handleAction('dismiss-notice');
  assert.equal(failing.store.getState().notice, null);
});

test('the event log pages through get_events and refreshes after a verification', async (t) => {
  quiet(t);
  const event = (n) => ({ id: `e${n}`, sequence: n, event_type: 'info', severity: 'info', message: `m${n}` });
  const pages = { 0: [event(9), event(8)], 2: [event(8), event(7)] };
  const { app, store, calls } = setup({
    get_events: (args) => ({ events: pages[args.offset ?? 0] ?? [], total: 10 }),
    verify_event_chain: { valid: true },
    initialize: { state: { protected_paths: [] } },
  });
  await app.refreshEvents();
  await app.handleAction('load-more-events');
  assert.deepEqual(calls, [['get_events', { limit: 50 }], ['get_events', { offset: 2, limit: 50 }]]);
  assert.deepEqual(store.getState().events.map((e) => e.id), ['e9', 'e8', 'e7'], 'an event already held is not repeated');
  await app.handleAction('verify-chain');
  assert.deepEqual(calls.slice(2), [['verify_event_chain', {}], ['initialize', {}], ['get_events', { limit: 50 }]]);
  await app.handleAction('event-filter', { filter: 'alerts' });
  app.handleInput('event-search', 'scan');
  assert.deepEqual([store.getState().eventFilter, store.getState().eventSearch], ['alerts', 'scan']);
});

test('View Files opens the tree, expands on demand; View Details shows verify_file', async (t) => {
  quiet(t);
  const tree = { path: '/d', name: '/d', is_dir: true, children: [{ path: '/d/s', name: 's', is_dir: true, children: [] }] };
  const reply = { path: '/d/a', verified: false, expected_hash: 'aa', actual_hash: 'bb' };
  const { app, store, calls } = setup({
    get_file_tree: (args) => (args.pathId === 'p' ? tree : (() => { throw 'No scan data available. Run a scan first.'; })()),
    verify_file: (args) => (args.filePath === '/d/a' ? reply : (() => { throw 'IO error: No such file or directory'; })()),
  });
  await app.handleAction('view-tree', { pathId: 'p' });
  assert.deepEqual(calls[0], ['get_file_tree', { pathId: 'p' }]);
  assert.equal(store.getState().fileTree.root, tree);
  await app.handleAction('toggle-node', { node: '0' });
  assert.deepEqual(store.getState().fileTree.expanded, { 0: true });
  await app.handleAction('more-nodes', { node: '' });
  assert.deepEqual(store.getState().fileTree.shown, { '': 400 });
  await app.handleAction('view-tree', { pathId: 'q' });
  assert.equal(store.getState().fileTree.error, 'No scan data available. Run a scan first.');
  await app.handleAction('close-tree');
  assert.equal(store.getState().fileTree, null);

  store.setState({ scanResults: [{ path_id: 'p', path: '/d', changed_files: [{ path: 'a', change: 'modified', previous_hash: 'aa', current_hash: 'bb' }] }] });
  await app.handleAction('view-details', { file: '/d/a', row: '0' });
  assert.deepEqual(store.getState().fileDetails, {
    path: '/d/a', index: 0, row: { change: 'modified', previousHash: 'aa', currentHash: 'bb' }, loading: false, reply, error: null,
  });
  await app.handleAction('view-details', { file: '/d/gone' });
  assert.equal(store.getState().fileDetails.row, null, 'no row of the last scan names it');
  assert.equal(store.getState().fileDetails.error, 'IO error: No such file or directory');
});

test('unknown actions only warn', async (t) => {
  const log = quiet(t);
  const { app, names } = setup();
  await app.handleAction('no-such-action', {});
  assert.deepEqual(names(), []);
  assert.deepEqual(log.warn.mock.calls.map((c) => c.arguments), [['Unknown action:', 'no-such-action']]);
});

test('only the switch with an effect flips; the others and the interval store nothing', async (t) => {
  quiet(t);
  const { app, store, calls } = setup({ initialize: { state: { settings: NATIVE_SETTINGS } } });
  await app.initializeApp();
  calls.length = 0;
  const before = store.getState().settings;
  for (const key of ['autoScan', 'realtimeMonitoring', 'strictMode', 'notificationsEnabled', 'alertOnViolation']) app.handleToggle(key, `settings:toggle:${key}`);
  assert.equal(store.getState().settings, before, 'a disabled switch never moves');
  // "Verify Chain on Startup" shows on while its key is absent: the first click turns it off.
  app.handleToggle('verifyChainOnStartup', 'settings:toggle:verifyChainOnStartup');
  assert.equal(store.getState().settings.verifyChainOnStartup, false);
  await new Promise((resolve) => setImmediate(resolve));
  app.handleToggle('verifyChainOnStartup', 'settings:toggle:verifyChainOnStartup');
  assert.equal(store.getState().settings.verifyChainOnStartup, true);
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(calls, [], 'a page-only switch sends no update_settings and records no event');
  assert.deepEqual(store.getState().feedback['settings:toggle:verifyChainOnStartup'], { state: 'done', text: 'On until the window is closed' });
});

test('a page change to a native key sends all eight keys; a refusal comes back to the caller', async (t) => {
  const log = quiet(t);
  const text = 'IO error: read-only';
  const { app, store, calls } = setup({ update_settings: () => { throw text; } });
  app.nativeSettings = { ...NATIVE_SETTINGS, auto_scan: false };
  const sent = app.saveSettings({ ...store.getState().settings });
  await assert.rejects(sent, (e) => e === text);
  assert.deepEqual(calls[0], ['update_settings', { settings: { ...NATIVE_SETTINGS, auto_scan: true } }]);
  assert.deepEqual(log.error.mock.calls.map((c) => c.arguments[0]), ['[Ostrivan Halvek API] Command failed: update_settings']);
});

test('a page-only switch without a native record fetches it and sends nothing', async (t) => {
  quiet(t);
  const { app, store, calls } = setup({ get_settings: NATIVE_SETTINGS });
  app.handleToggle('verifyChainOnStartup', 'settings:toggle:verifyChainOnStartup');
  await new Promise((resolve) => setTimeout(resolve, 5));
  assert.deepEqual(calls.map((c) => c[0]), ['get_settings']);
  assert.equal(store.getState().settings.verifyChainOnStartup, false);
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

test('an answer beside a control lasts until a later action, a scan\'s result or a change of view', async (t) => {
  quiet(t);
  let finishScan;
  const { app, store } = setup({
    select_directory: '/srv/new',
    add_protected_path: {},
    get_protected_paths: [],
    get_events: { events: [], total: 0 },
    verify_event_chain: { valid: true, total_events: 3, errors: [] },
    scan_integrity: () => new Promise((done) => { finishScan = () => done([]); }),
  });
  const lines = () => Object.fromEntries(Object.entries(store.getState().feedback).map(([k, v]) => [k, v.state]));
  await app.handleAction('add-path');
  assert.deepEqual(lines(), { 'dashboard:add-path': 'done' });
  // A later action takes the place of the answer as it starts.
  const scan = app.handleAction('scan');
  assert.deepEqual(lines(), { 'dashboard:scan': 'running' });
  // An answer that came in while the scan ran is older than its result.
  await app.handleAction('verify-chain', { origin: 'quick-verify-chain' });
  assert.deepEqual(lines(), { 'dashboard:scan': 'running', 'dashboard:quick-verify-chain': 'done' });
  finishScan();
  await scan;
  assert.deepEqual(lines(), { 'dashboard:scan': 'done' });
  // Leaving the view takes its answers along; staying keeps them.
  app.setView('dashboard');
  assert.deepEqual(lines(), { 'dashboard:scan': 'done' });
  app.setView('events');
  assert.deepEqual(lines(), {});
});
